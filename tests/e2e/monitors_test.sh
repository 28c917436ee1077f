#!/usr/bin/env bash
# Two monitors of different sizes side by side on one screen: the alert covers the whole monitor
# that holds the main window, leaves the other one uncovered, and lays its two lines out for that
# monitor's size, both whole and centred. Set TIKOS_SHOTS to a folder to keep the screenshots.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
shots=${TIKOS_SHOTS:-$E2E_TMP/shots}
mkdir -p "$shots"

# One wide screen split into a 1600 x 1024 monitor and a 960 x 768 one beside it. The server must
# not reset when its last client leaves, or it forgets the monitors the moment xrandr ends.
start_display bare 2560x1024
xrandr --setmonitor velky 1600/423x1024/271+0+0 none
xrandr --setmonitor maly 960/254x768/203+1600+0 none
xrandr --listmonitors | grep -q ' maly 960/254x768/203+1600+0' || fail "no second monitor: $(xrandr --listmonitors)"
start_wm
no_system_bus

store_alarm_settings 1
launch_tikos "$exe" '2026-12-15 07:25:00'
close_new_version_window Escape
await_main_window

# alert_on NAME X Y W H MINUTE OTHER KEYS...: the main window moved onto the monitor at X Y of
# W x H, the alarm's minute typed with KEYS and reached: the alert covers exactly that monitor
# and nothing of the OTHER ("WxH+X+Y").
alert_on() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 minute=$6 other=$7 alert red light
  shift 7
  xdotool windowmove "$TIKOS_WIN" $((x + 100)) $((y + 100))
  focus_window "$TIKOS_WIN"
  xdotool key "$@"
  set_clock "@2026-12-15 07:$((minute - 1)):58"
  expect_alert 100 "$name"
  alert=$ALERT_WIN
  wait_for "[ \"\$(window_box $alert)\" = '$x $y $w $h' ]" 50 ||
    fail "$name: the alert lies at $(window_box "$alert"), not on the monitor at $x $y $w $h"
  sleep 0.5
  # The alert lasts five seconds of the program's own timer: held while it is photographed.
  kill -STOP "$TIKOS_PID"
  import -window root "$shots/alert-$name.png"
  kill -CONT "$TIKOS_PID"
  # The red of both lines, within the monitor: whole (off its edges) and centred across it.
  red=$(convert "$shots/alert-$name.png" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 30% \
    -fill black +opaque red -fill white -opaque red -trim -format '%w %h %X %Y' info: | tr -d +)
  read -r rw rh rx ry <<<"$red"
  { [ "$rx" -gt 20 ] && [ $((rx + rw)) -lt $((w - 20)) ] && [ "$ry" -gt 20 ] && [ $((ry + rh)) -lt $((h - 20)) ]; } ||
    fail "$name: the lines are cut at the monitor's edge: red at ${rw}x${rh}+${rx}+${ry} in ${w}x${h}"
  { [ $(((rx - (w - rx - rw)) ** 2)) -le 400 ] && [ $(((ry + rh / 2 - h / 2) ** 2)) -le 2500 ]; } ||
    fail "$name: the lines are not centred: red at ${rw}x${rh}+${rx}+${ry} in ${w}x${h}"
  # The other monitor keeps the dark desktop: the alert's white does not reach it.
  light=$(convert "$shots/alert-$name.png" -crop "$other" +repage -colorspace gray -format '%[fx:int(100*mean)]' info:)
  [ "$light" -lt 50 ] || fail "$name: the other monitor $other is covered too (brightness $light %)"
  window_gone 'Upozornění' 100 || fail "$name: the alert stays"
  echo "$name: the alert covers ${w}x${h}+${x}+${y}, lines whole and centred (red ${rw}x${rh}+${rx}+${ry})"
}

alert_on small 1600 0 960 768 27 1600x1024+0+0 Tab 2 7
# The alert took no focus: Enter twice goes round to the minute field, its text selected.
alert_on large 0 0 1600 1024 29 960x768+1600+0 Return Return 2 9
stop_tikos
