#!/usr/bin/env bash
# trial.sh DIR EXE NAME: a new user's round with Tikoš in the running desktop session of DIR, on
# an X display (XFCE, GNOME, KDE, openbox, or sway's XWayland). Each step is written to
# DIR/NAME.txt with its time, each screenshot to DIR/shots/NAME-*.png. Nothing here judges: it
# records what a person would see, for a person to read.
#   TRAY_XY="x y"  where the program's tray icon is on the screen (found on the first screenshot);
#                  without it the XEmbed icon window is clicked, or the StatusNotifierItem is
#                  activated over the bus (as its host would on a click).
#   TRIAL_RUN_SECONDS  how long the first run lives before SIGTERM (default 300)
# Run A: the balloon style, alarm 7:30, the wall clock starting at 07:28:50: the start, the
# window's names, the tray icon and hint, the menu, a minimize and one tray click, the balloon
# and how long its notification stays, "Přidat 5 minut" from the menu. Run B: the full-screen
# alert, then SIGTERM on the fresh run. Last, SIGTERM on run A after TRIAL_RUN_SECONDS.
here=$(cd "$(dirname "$0")" && pwd)
set -uo pipefail
DESK=$(cd "$1" && pwd)
exe=$2
name=$3
# shellcheck source=/dev/null # written by the session's script at its start (desk_env)
source "$DESK/env"
fail() { say "$*"; }
track_pid() { :; }
# shellcheck source=tests/e2e/common.sh
source "$here/../e2e/common.sh"
out="$DESK/$name.txt"
: >"$out"
say() { echo "[$(date -u +%H:%M:%S.%N | cut -c1-12)] $*" | tee -a "$out"; }
shot() { "$here/shot.sh" "$DESK" "$name-$1" >/dev/null 2>&1 && say "screenshot shots/$name-$1.png"; }
bus() { dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply "$@" 2>&1; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
wmstate() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
describe() { echo "$(viewable "$1" && echo viewable || echo not-viewable), WM_STATE $(wmstate "$1")," \
  "$(xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed 's/.*= //')"; }
main_of() { # the main window of the run whose pid is $1
  local w
  for w in $(xdotool search --name '^Tikoš$' 2>/dev/null); do
    [ "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
tikos_pid() { # the program itself, below runuser or faketime
  local p=$1 c
  for _ in 1 2 3; do
    [ "$(basename "$(readlink "/proc/$p/exe" 2>/dev/null)")" = tikos ] && { echo "$p"; return; }
    c=$(pgrep -P "$p" | head -n1)
    [ -n "$c" ] || break
    p=$c
  done
  echo "$1"
}
sni_items() {
  bus --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems | grep -o '"[^"]*"' | tr -d '"'
}
xembed_icon() { # the run's tray icon window: small, with _XEMBED_INFO
  local w
  for w in $(xdotool search --classname '^tikos$' 2>/dev/null); do
    [ "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$1" ] || continue
    xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '=' || continue
    xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {exit !(w <= 64 && h <= 64)}' && { echo "$w"; return 0; }
  done
  return 1
}
# Whether a pop-up menu of the run is open (a mapped override-redirect window of its own).
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^tikos$' 2>/dev/null); do
    [ "$w" = "$W" ] && continue
    [ "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$PID" ] || continue
    xwininfo -id "$w" -wm 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q -e MENU -e POPUP && return 0
  done
  return 1
}
# Escape only where a menu is open: on the main window it would close the program.
close_menu() {
  if [ -n "${TRAY_XY:-}${icon:-}" ] || menu_open; then xdotool key Escape; else say "(no menu of the program open: no Escape)"; fi
}
# click_tray BUTTON: a click on the icon as a person makes it. Without any tray: button 3 is a
# right click in the main window (its context menu stands in for the tray's), button 1 is what the
# task bar's entry does (activate the window).
click_tray() {
  if [ -z "${TRAY_XY:-}${icon:-}${ITEM:-}" ]; then
    if [ "$1" = 3 ]; then
      xdotool mousemove --window "$W" 200 60 click 3
      say "no tray: right click in the main window"
    else
      xdotool windowactivate "$W" 2>&1 | head -n1
      say "no tray: the window activated, as its task bar entry or the overview does"
    fi
  elif [ -n "${TRAY_XY:-}" ]; then
    read -r x y <<<"$TRAY_XY"
    xdotool mousemove "$x" "$y" click "$1"
    say "clicked button $1 at $TRAY_XY"
  elif icon=$(xembed_icon "$PID"); then
    xdotool mousemove --window "$icon" 8 8 click "$1"
    say "clicked button $1 on the XEmbed icon window $icon"
  else
    local item=${ITEM:-}
    local svc=${item%%/*} path=/${item#*/}
    if [ "$1" = 1 ]; then
      bus --dest="$svc" "$path" org.kde.StatusNotifierItem.Activate int32:640 int32:10 >/dev/null
    else
      bus --dest="$svc" "$path" org.kde.StatusNotifierItem.ContextMenu int32:640 int32:10 >/dev/null
    fi
    say "no position known: StatusNotifierItem $( [ "$1" = 1 ] && echo Activate || echo ContextMenu ) over the bus on $item"
  fi
}

say "== run A ($exe): balloon style, alarm 7:30, wall clock from 07:28:20"
notifies=$(grep -c 'member=Notify$' "$DESK/monitor-raw.log")
A=$(TIKOS_STYLE=balloon TIKOS_AT='@2026-12-15 07:28:20' "$here/tikos.sh" "$DESK" "$exe" "$name-A" | tail -n1)
started=$(date +%s.%N)
wait_for "PID=\$(tikos_pid $A); main_of \$PID" 900 || say "no main window within 90 s"
PID=$(tikos_pid "$A")
W=$(main_of "$PID")
say "main window $W of pid $PID after $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}') s"
say "WM_CLASS: $(xprop -id "$W" WM_CLASS | sed 's/.*= //')"
say "WM_NAME: $(xprop -id "$W" WM_NAME | sed 's/.*= //'); _NET_WM_NAME: $(xprop -id "$W" _NET_WM_NAME | sed 's/.*= //')"
say "_GTK_APPLICATION_ID/_KDE_NET_WM_DESKTOP_FILE: $(xprop -id "$W" _KDE_NET_WM_DESKTOP_FILE _GTK_APPLICATION_ID 2>&1 | tr '\n' ' ')"
sleep 4
shot 1-start
# close_new_version_of PID: the new-version window of that run, closed with its OK (the focused
# button: Return), tried again while it stays.
close_new_version_of() {
  local nv try
  nv=$(new_version_window "$1") || return 0
  for try in 1 2 3 4; do
    close_new_version Return "$1" && { say "new-version window $nv closed with OK (try $try)"; return 0; }
  done
  say "the new-version window $nv stays"
}
close_new_version_of "$PID"
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  say "StatusNotifierItems registered: $(sni_items | tr '\n' ' ')"
  ITEM=$(sni_items | grep -m1 -e "-$PID-" || true)
  if [ -z "$ITEM" ]; then # registered by its unique name: the one whose owner is the run
    for i in $(sni_items); do
      owner=$(bus --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID string:"${i%%/*}" | awk '/uint32/ {print $2}')
      [ "$owner" = "$PID" ] && ITEM=$i
    done
  fi
  [ -n "$ITEM" ] && [[ "$ITEM" != */* ]] && ITEM="$ITEM/StatusNotifierItem"
  say "the run's item: ${ITEM:-none}"
  [ -n "$ITEM" ] && say "the item's ToolTip: $(bus --dest="${ITEM%%/*}" "/${ITEM#*/}" org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierItem string:ToolTip | grep 'string' | tr -s ' \n' ' ')"
fi
icon=""
icon=$(xembed_icon "$PID") && say "XEmbed icon window $icon: $(xwininfo -id "$icon" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
shot 2-tray
if [ -n "${TRAY_XY:-}" ] || [ -n "${icon:-}" ]; then
  if [ -n "${TRAY_XY:-}" ]; then
    read -r x y <<<"$TRAY_XY"
    xdotool mousemove "$x" "$y"
  else
    xdotool mousemove --window "$icon" 8 8
  fi
  sleep 0.3
  xdotool mousemove_relative 1 0
  sleep 3
  shot 3-hint
fi
xdotool mousemove 640 900
sleep 1
click_tray 3
sleep 3
shot 4-menu
close_menu
sleep 1
xdotool mousemove 640 900

say "-- minimize (WM_CHANGE_STATE Iconic, as the title bar's button) and then ONE tray click"
xdotool windowminimize "$W"
if wait_for "! viewable $W" 100; then say "after minimize: $(describe "$W")"; else say "still viewable after minimize: $(describe "$W")"; fi
sleep 2
say "2 s later: $(describe "$W")"
shot 5-minimized
click_tray 1
if wait_for "viewable $W" 80; then
  say "ONE tray click brought it back: $(describe "$W")"
else
  say "FIRST TRAY CLICK DID NOT BRING THE WINDOW BACK (8 s): $(describe "$W")"
  shot 6-after-first-click
  sleep 1.5
  click_tray 1
  if wait_for "viewable $W" 80; then say "the SECOND click brought it back: $(describe "$W")"; else say "nor did a second click: $(describe "$W")"; fi
fi
sleep 1
shot 6-after-click
say "-- one more tray click (hides to the tray)"
sleep 1.5
click_tray 1
if wait_for "! viewable $W" 80; then say "hidden: $(describe "$W")"; else say "a tray click did not hide it: $(describe "$W")"; fi
sleep 1.5
click_tray 1
if wait_for "viewable $W" 80; then say "and back: $(describe "$W")"; else say "the next tray click did not bring it back: $(describe "$W")"; fi

say "-- waiting for the alarm at 7:30 (wall clock started 07:28:20 at $(date -u -d @"${started%.*}" +%H:%M:%S))"
alarm_at=$(awk -v s="$started" 'BEGIN{printf "%d", s + 100}')
xdotool mousemove 640 900
while [ "$(date +%s)" -lt $((alarm_at + 60)) ] && [ "$(grep -c 'member=Notify$' "$DESK/monitor-raw.log")" = "$notifies" ]; do
  sleep 0.1
done
if [ "$(grep -c 'member=Notify$' "$DESK/monitor-raw.log")" = "$notifies" ]; then say "no Notify on the bus within 60 s of 7:30"; else say "a Notify went out"; fi
notified=$(date +%s)
shot 7-alarm-notify+0s
for t in 3 11; do
  while [ "$(date +%s)" -lt $((notified + t)) ]; do sleep 0.2; done
  shot "7-alarm-notify+${t}s"
done
say "main window at notify+11 s: $(describe "$W")"
"$here/notices.sh" "$DESK" | tee -a "$out" >/dev/null
sleep 2
say "-- the menu's first entry, \"Přidat 5 minut\" (menu opened on the icon, Down, Return)"
click_tray 3
sleep 3
if [ -n "${TRAY_XY:-}${icon:-}" ] || menu_open; then
  xdotool key Down
  sleep 0.5
  shot 8-menu-first
  xdotool key Return
else
  say "no menu open: no Down/Return"
  shot 8-no-menu
fi
sleep 3
[ -n "${ITEM:-}" ] && say "the item's ToolTip now: $(bus --dest="${ITEM%%/*}" "/${ITEM#*/}" org.freedesktop.DBus.Properties.Get \
  string:org.kde.StatusNotifierItem string:ToolTip | grep 'string' | tr -s ' \n' ' ')"
shot 9-after-add

say "== run B ($exe): full-screen style, wall clock from 07:29:30"
B=$(TIKOS_STYLE=full TIKOS_AT='@2026-12-15 07:29:30' "$here/tikos.sh" "$DESK" "$exe" "$name-B" | tail -n1)
bstart=$(date +%s)
wait_for "BP=\$(tikos_pid $B); main_of \$BP" 900 || say "run B: no main window"
BP=$(tikos_pid "$B")
sleep 3
close_new_version_of "$BP"
if wait_for "xdotool search --onlyvisible --name '^Upozornění\$'" 600; then
  al=$(xdotool search --name '^Upozornění$' | head -n1)
  say "alert window $al: $(xwininfo -id "$al" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' '); $(describe "$al")"
  sleep 1.5
  shot 10-alert
  if wait_for "! viewable $al" 150; then say "the alert ended"; else say "the alert did not end within 15 s"; fi
  sleep 1
  shot 11-after-alert
else
  say "run B: no alert window within 60 s of its start"
  shot 10-no-alert
fi
say "run B: SIGTERM after $(($(date +%s) - bstart)) s of running"
t0=$(date +%s.%N)
kill -TERM "$BP"
wait_for "! kill -0 $BP" 100
say "run B ended $(kill -0 "$BP" 2>/dev/null && echo NOT || echo) within $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN{printf "%.3f", b-a}') s"

run_for=${TRIAL_RUN_SECONDS:-300}
while [ "$(date +%s)" -lt $(( ${started%.*} + run_for )) ]; do sleep 1; done
say "run A: SIGTERM after $(($(date +%s) - ${started%.*})) s of running"
t0=$(date +%s.%N)
kill -TERM "$PID"
wait_for "! kill -0 $PID" 100
say "run A ended $(kill -0 "$PID" 2>/dev/null && echo NOT || echo) within $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN{printf "%.3f", b-a}') s"
say "-- notifications seen on the bus"
"$here/notices.sh" "$DESK" | tee -a "$out"
say "done"
