#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# A desktop with no tray at all (a task bar, no XEmbed tray, no StatusNotifierItem watcher, but a
# notification service), as plain GNOME is: minimizing keeps the window on the task bar, the
# balloon-style alarm arrives as a desktop notification, the tray's menu is the window's context
# menu, and the program ends through its window.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display notray
start_session_bus
start_stub notifications
start_tikos "$exe" '2026-12-15 07:29:20'

# Balloon style and a remembered alarm time, in the settings window.
open_from_menu "$TIKOS_WIN" settings
sw=$WIN
click_setting "$sw" full-screen # off
click_setting "$sw" remember # on
focus_window "$sw"
xdotool key Escape
focus_window "$TIKOS_WIN"
xdotool key 7 Tab 3 0

# Minimizing leaves the window on the task bar: iconified, not withdrawn.
xdotool windowminimize "$TIKOS_WIN"
wait_for '[ "$(window_state "$TIKOS_WIN")" = Iconic ]' 50 || fail "minimizing: $(window_state "$TIKOS_WIN")"
sleep 1
[ "$(window_state "$TIKOS_WIN")" = Iconic ] ||
  fail "with no tray, a minimized window must keep its task-bar entry: $(window_state "$TIKOS_WIN")"

# At 7:30 the balloon goes to the notification service, and the window comes back.
# Ready: the clock, still until now, goes on three seconds before the alarm.
set_clock '@2026-12-15 07:29:57'
log="$E2E_TMP/notifications.log"
wait_for "grep -q '\"notify\"' '$log'" 400 || fail "no notification at the alarm moment"
note=$(grep '"notify"' "$log" | head -n1)
for field in '"summary": "Tikoš"' '"body": "07:30"' '"app_name": "Tikoš"' '"desktop-entry": "tikos"'; do
  grep -qF "$field" <<<"$note" || fail "notification without $field: $note"
done
wait_for "window_viewable $TIKOS_WIN" 100 || fail "the alarm did not bring the window back"

# The tray's menu is the window's context menu: its first entry adds five minutes.
sleep 5.5                                       # past the alert's end, which shows the window again
add_five_minutes_from_window_menu
sleep 0.5

# Esc ends the program; the remembered time has the five minutes added.
focus_window "$TIKOS_WIN"
xdotool key Escape
wait_for "! kill -0 $TIKOS_PID" || true
! kill -0 "$TIKOS_PID" 2>/dev/null || fail "Esc did not end the program"
grep -q '"minuty"="35"' "$reg" || fail "the context menu's \"Přidat 5 minut\" did not act: $(cat "$reg")"
grep -q '"celá obrazovka"="0"' "$reg" || fail "balloon style not saved: $(cat "$reg")"
echo "no tray: minimized to the task bar, alarm as a notification, menu on the window, quit"
