#!/usr/bin/env bash
# What a Czech user meets on a real desktop (Xvfb with icewm), on a system set to English: each
# window's title as the window manager shows it, the toolkit's own texts in Czech, a dead key in
# the hour field, and a balloon-style alarm that brings a covered window to the top. Screenshots
# of every window are left in $TIKOS_SHOTS when it is set.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
shots=${TIKOS_SHOTS:-$E2E_TMP/shots}
mkdir -p "$shots"
export LANG=C.UTF-8 LANGUAGE=en LC_ALL=C.UTF-8

shot() { sleep 0.4; import -window root "$shots/$1.png" 2>/dev/null || true; }

# The program runs in a network of its own with nothing in it, where the system allows one: the
# update check of the About window then meets no server and sends nothing off the machine. (The
# display is reached through its socket file.) Without one the About window is not opened.
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  offline=(unshare -rn)
fi
TIKOS_PREFIX=("${offline[@]}")

# Stored settings: balloon style, the alarm 7:30 remembered, and an older version last run, so
# that the new-version window opens at the start.
store_alarm_settings 0

start_display
launch_tikos "$exe" '@2026-12-15 07:29:20'

expect_window 'Nová verze' 300
shot nova-verze
close_new_version_window Return

expect_window 'Tikoš' 300
main=$WIN
shot hlavni-okno

open_from_menu "$main" settings
shot nastaveni
focus_window "$WIN"
xdotool key Escape
window_gone 'Nastavení' 50 || fail "the settings window stayed"

if [ ${#offline[@]} -gt 0 ]; then
  open_from_menu "$main" about # its check finds no server
  about=$WIN
  sleep 1.5
  shot o-programu
  focus_window "$about"
  xdotool key Escape
  window_gone 'O programu' 50 || fail "the About window stayed"
else
  echo "no network namespace here: the About window is not opened"
fi

# A dead key and a letter, as on a Czech keyboard, in the focused hour field: nothing goes in,
# no error box follows. (The field holds the remembered 7, selected as the field takes the focus.)
focus_window "$main"
xdotool key Tab Tab
xdotool key dead_acute e
sleep 1
# An error box is a dialog of the program's; the main window and the tray icon are not.
dialogs() {
  local w n=0
  for w in $(xdotool search --onlyvisible --classname '^tikos$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' && n=$((n + 1))
  done
  echo "$n"
}
[ "$(dialogs)" = 0 ] || { shot chyba; fail "an error box followed the dead key: $(tikos_titles)"; }

# A window of another program covers the main window before the alarm.
read -r mx my < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
convert -size 600x400 xc:'#8090a0' "$E2E_TMP/cover.png"
display -geometry "+$((mx - 50))+$((my - 50))" -title cover "$E2E_TMP/cover.png" &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --name '^cover\$'" 100 || fail "the covering window did not open"
cover=$(xdotool search --onlyvisible --name '^cover$' | head -n1)
focus_window "$cover"
wait_for "above $cover $main" 30 || fail "the covering window is not above the main window"
shot zakryto

# 7:30:00, balloon style: the main window comes to the top.
wait_for "above $main $cover" 300 || fail "the alarm left the main window under the other window"
shot buzeni

# Covered again during the alert's five seconds: its end brings the window to the top once more.
focus_window "$cover"
xdotool windowraise "$cover"
wait_for "above $cover $main" 20 || fail "the covering window did not come back on top"
wait_for "above $main $cover" 80 || fail "the end of the alert left the main window under the other window"

stop_tikos
echo "titles exact, texts whole, dead keys filtered, the alarm raises the window"
