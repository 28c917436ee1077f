#!/usr/bin/env bash
# A desktop whose tray is a StatusNotifierItem host (KDE Plasma, XFCE, GNOME with the
# AppIndicator extension), played by a stand-in watcher and notification server on a private
# session bus, with no XEmbed tray: the icon registers, its tooltip carries both lines of the hint
# and follows the clock, its menu has the five entries and they act, activating it toggles the
# window, and the balloon-style alarm arrives as a notification.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display notray
start_session_bus
start_stub notifications
start_stub watcher
start_tikos "$exe" '2026-12-15 07:29:15'
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 50 || fail "the icon did not register with the watcher"

# The hint: both lines, a new countdown each second. (The hint shows what the fields hold at the
# next tick: from here on the clock runs.)
set_clock '@2026-12-15 07:29:15'
tip1=$(sni tooltip)
grep -qF '"title": "Tikoš - 0h 0m\nzbývá: ' <<<"$tip1" || fail "tooltip: $tip1"
sleep 1.5
tip2=$(sni tooltip)
[ "$tip1" != "$tip2" ] || fail "the tooltip does not follow the clock: $tip2"

# The menu, top to bottom.
entries=$(sni menu | tr '\n' '|')
[ "$entries" = "Přidat 5 minut|Odebrat 5 minut|-|Otevřít|Ukončit|" ] || fail "menu entries: $entries"

# Activation (the host's click) hides the window and brings it back.
sni activate
wait_for "! window_viewable $TIKOS_WIN" 50 || fail "activating the icon did not hide the window"
sleep 1
sni activate
wait_for "window_viewable $TIKOS_WIN" 50 || fail "activating the icon again did not show the window"

# "Přidat 5 minut" from the host's menu: the hint shows it at the next refresh.
sni click "Přidat 5 minut"
wait_for "sni tooltip | grep -qF 'Tikoš - 0h 5m'" 30 || fail "\"Přidat 5 minut\" did not act: $(sni tooltip)"

# Balloon style, alarm at 7:30.
open_from_menu "$TIKOS_WIN" settings
sw=$WIN
click_setting "$sw" full-screen # off
focus_window "$sw"
xdotool key Escape
focus_window "$TIKOS_WIN"
xdotool key 7 Tab 3 0 # each field's text is selected as it takes the focus: the keys replace it
wait_for "sni tooltip | grep -qF 'Tikoš - 7h 30m'" 30 || fail "alarm time not taken: $(sni tooltip)"

# The balloon arrives as a notification titled Tikoš with the time. The clock, however far the
# checks above have taken it, goes on from three seconds before the alarm.
set_clock '@2026-12-15 07:29:57'
log="$E2E_TMP/notifications.log"
wait_for "grep -q '\"notify\"' '$log'" 400 || fail "no notification at the alarm moment"
note=$(grep '"notify"' "$log" | head -n1)
for field in '"summary": "Tikoš"' '"body": "07:30"'; do
  grep -qF "$field" <<<"$note" || fail "notification without $field: $note"
done

# "Ukončit" from the host's menu ends the program.
sni click "Ukončit"
wait_for "! kill -0 $TIKOS_PID" || true
! kill -0 "$TIKOS_PID" 2>/dev/null || fail "\"Ukončit\" did not end the program"
# The notice, still shown, goes with the program: its "Otevřít" could bring nothing back.
wait_for "grep -q '\"close\"' '$log'" 30 || fail "the notice outlived the program: $(cat "$log")"
echo "StatusNotifierItem: registered, tooltip, menu, activation, notification, quit"
