#!/usr/bin/env bash
# A real run through the alarm and the tray, driven only from outside: the wall clock is set a
# little before 7:30, the alarm typed in, the full-screen alert seen and seen to end, the window
# hidden to the tray and brought back by clicks on the tray icon, the program ended through the
# tray menu, and its settings found saved.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display
# The clock runs on from this moment; the margin before 7:30 covers a slow start.
start_tikos "$exe" '2026-12-15 07:29:35'
focus_window "$TIKOS_WIN"

# The hour field has the focus and holds "0" (7 makes it "07"); Tab goes on to the minute field and
# selects its "0", which the 3 replaces.
xdotool key 7 Tab 3 0
sleep 0.5
# Ready: the clock, still until now, goes on ten seconds before the alarm.
set_clock '@2026-12-15 07:29:50'

# The countdown is drawn and counts down.
read -r cx cy cw ch < <(countdown_box "$TIKOS_WIN")
shot1=$(window_region_hash "$TIKOS_WIN" "$cx" "$cy" "$cw" "$ch")
[ "$(window_region_colours "$TIKOS_WIN" "$cx" "$cy" "$cw" "$ch")" -gt 1 ] || fail "no countdown shown"
sleep 1.2
shot2=$(window_region_hash "$TIKOS_WIN" "$cx" "$cy" "$cw" "$ch")
[ "$shot1" != "$shot2" ] || fail "the countdown does not count"

# At 7:30:00 the full-screen alert comes, covering the whole screen.
expect_alert 400
alert=$ALERT_WIN
shown_at=$(date +%s.%N)
geometry=$(xwininfo -id "$alert" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "1280x1024" ] || fail "the alert is $geometry, not the whole screen"
import -window root "$E2E_TMP/alert.png" 2>/dev/null || true

# About five seconds later it ends and the main window is there.
wait_for "! window_viewable $alert" 150 || fail "the alert did not end"
lasted=$(awk -v a="$shown_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
awk -v s="$lasted" 'BEGIN { exit !(s > 2.5) }' || fail "the alert ended after only $lasted s"
window_viewable "$TIKOS_WIN" || fail "the main window is not shown after the alert"

# A click on the tray icon hides the window; another brings it back.
wait_for "tray_icon_window" 100 || fail "no tray icon"
tray=$(tray_icon_window)
click_in "$tray" 4 4
wait_for "! window_viewable $TIKOS_WIN" 50 || fail "a tray click did not hide the window"
sleep 1.5 # two clicks within the double-click time count as one
click_in "$tray" 4 4
# One click, no second try: a click that a hidden window does not take is a fault of its own.
wait_for "window_viewable $TIKOS_WIN" 100 || fail "a second tray click did not bring the window back ($(window_report "$TIKOS_WIN"))"

# The tray menu's last entry, "Ukončit", ends the program.
xdotool mousemove --window "$tray" 4 4 click 3
wait_for "xdotool search --onlyvisible --classname '^tikos\$' | grep -qv -e '^$TIKOS_WIN\$' -e '^$tray\$'" 50 ||
  fail "no tray menu"
sleep 0.3
xdotool key Up Return
wait_for "! kill -0 $TIKOS_PID" || true
! kill -0 "$TIKOS_PID" 2>/dev/null || fail "\"Ukončit\" did not end the program"

grep -q '"poslední verze"=' "$reg" || fail "settings not saved at the end: $(cat "$reg" 2>/dev/null)"
echo "alarm, alert, tray and quit went as a user sees them"
