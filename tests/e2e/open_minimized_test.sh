#!/usr/bin/env bash
# (An older version last run: the start shows the new-version window and runs no update check.)
# A balloon-style alarm whose window the user hides to the tray during the alert's five seconds:
# the alert's end shows the window minimized (iconic), and the tray menu's "Otevřít" brings it
# back normal, on top and focused, as the window manager sees it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
store_alarm_settings 0

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }

start_display
start_tikos_after_update "$exe" '2026-12-15 07:29:48'
main=$TIKOS_WIN
wait_for "tray_icon_window" 100 || fail "no tray icon"
tray=$(tray_icon_window)

# Ready: the clock, still until now, goes on a second before the alarm; a second and a half
# into the alert, a tray click hides the window.
set_clock '@2026-12-15 07:29:59'
sleep 2.5
click_in "$tray" 4 4
wait_for "! window_viewable $main" 50 || fail "the tray click did not hide the window"

# At the alert's end the window is back, minimized.
wait_for "[ \"\$(wm_state $main)\" = Iconic ]" 100 || fail "the alert's end did not show the window minimized: $(wm_state "$main")"

# "Otevřít", the fourth entry of the tray menu (two up from the bottom). On a loaded machine the
# menu may not have taken the keyboard yet when the keys come: then it is opened once more.
open_from_menu() {
  xdotool mousemove --window "$tray" 4 4 click 3
  wait_for "xdotool search --onlyvisible --classname '^tikos\$' | grep -qv -e '^$main\$' -e '^$tray\$'" 50 || fail "no tray menu"
  sleep 0.3
  xdotool key Up Up Return
  wait_for "[ \"\$(wm_state $main)\" = Normal ] && window_viewable $main" 50
}
if ! open_from_menu; then
  echo "note: the tray menu did not take the keys, opened again" >&2
  if xdotool search --onlyvisible --classname '^tikos$' | grep -qv -e "^$main\$" -e "^$tray\$"; then
    xdotool key Escape
    sleep 0.5
  fi
  open_from_menu || fail "\"Otevřít\" left the window $(wm_state "$main")"
fi
wait_for "xprop -id $main _NET_WM_STATE | grep -q _NET_WM_STATE_FOCUSED" 30 || fail "the window was not brought to the front"
stop_tikos
echo "\"Otevřít\" brings back a window that an alert left minimized"
