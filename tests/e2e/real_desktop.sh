# shellcheck shell=bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# What the tests on real desktops check, the same on each: the desktop's own tray and notification
# server, as Debian packages them, not our stand-ins. The test brings the desktop up and defines:
#   icon_shown         succeeds once the tray shows the program's icon
#   tray_click         one left click on the icon
#   menu_entry LABEL   the icon's menu entry of that label, picked as the tray's user picks it
#   notice_click       a click on the notice the notification server shows

# A display with no window manager and a session bus of the test's own, for the desktop's parts.
start_bare_desktop() {
  start_display bare
  start_session_bus
}

# toggle_by_click hide|show WHAT: one click on the icon hides or shows the window. There is no
# second try: a window manager that drops every other click (openbox with a withdrawn window that
# was asked to iconify) is the fault this looks for; a busy machine gets a generous wait instead.
toggle_by_click() {
  local want=$1 what=$2 check
  if [ "$want" = hide ]; then check='[ "$(window_state "$TIKOS_WIN")" = Withdrawn ]'; else check="window_viewable $TIKOS_WIN"; fi
  tray_click
  wait_for "$check" 100 || fail "$what did not $want the window ($(window_report "$TIKOS_WIN"))"
  sleep 1.5
}

# desktop_shot NAME: the screen, kept in $TIKOS_E2E_SHOTS/NAME.png when that folder is given.
desktop_shot() {
  [ -z "${TIKOS_E2E_SHOTS:-}" ] || import -window root "$TIKOS_E2E_SHOTS/$(basename "$0" .sh)-$1.png" 2>/dev/null || true
}

# desktop_trial EXE: the window's class and title, the icon, one click after a minimize from the
# title bar, the balloon-style alarm's notice (critical, still open 10 s later, and a click on it
# brings the window), the menu's entries, the settings saved at "Ukončit", and an end on SIGTERM
# within 0.5 s.
desktop_trial() {
  local exe=$1 reg="$XDG_DATA_HOME/Tikoš/registry.reg" monitor="$E2E_TMP/notices.monitor" notice_at
  store_alarm_settings 0
  watch_notices
  start_tikos_after_update "$exe" '2026-12-15 07:29:30'

  # The class the menu entry names, in plain ASCII; the title as it is.
  xprop -id "$TIKOS_WIN" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "tikos", "Tikos"' ||
    fail "window class: $(xprop -id "$TIKOS_WIN" WM_CLASS)"
  xprop -id "$TIKOS_WIN" _NET_WM_NAME | grep -qF '= "Tikoš"' || fail "title: $(xprop -id "$TIKOS_WIN" _NET_WM_NAME)"

  wait_for icon_shown 100 || fail "the tray does not show the icon"

  # Minimized from the title bar the window goes to the tray; one click brings it back, and the
  # clicks after it toggle.
  xdotool windowminimize "$TIKOS_WIN"
  wait_for '[ "$(window_state "$TIKOS_WIN")" = Withdrawn ]' 50 ||
    fail "minimized, the window did not go to the tray ($(window_report "$TIKOS_WIN"))"
  sleep 1
  tray_click
  wait_for "window_viewable $TIKOS_WIN" 30 || fail "one click after a minimize did not show the window ($(window_report "$TIKOS_WIN"))"
  sleep 1.5 # two clicks within the double-click time count as one
  toggle_by_click hide "the next click"
  toggle_by_click show "the third click"

  # The balloon-style alarm at 7:30: a critical notice from Tikoš itself, with its menu entry.
  # The clock, still until now, goes on three seconds before it.
  set_clock '@2026-12-15 07:29:57'
  wait_for "grep -q 'member=Notify' '$monitor'" 400 || fail "no notice at the alarm"
  notice_at=$(date +%s.%N)
  sleep 0.5
  local call
  call=$(awk '/member=Notify/ {on = 1} on' "$monitor" | sed -n '1,/^   int32/p')
  grep -A1 '"urgency"' <<<"$call" | grep -q 'byte 2' || fail "the notice is not critical: $call"
  grep -A1 '"desktop-entry"' <<<"$call" | grep -q '"tikos"' || fail "the notice names no menu entry: $call"
  grep -qF 'string "07:30"' <<<"$call" || fail "the notice does not tell the time: $call"
  # Past the alert's five seconds, which show the window, the window is hidden to the tray; the
  # notice is still there ten seconds after it came, and a click on it brings the window.
  sleep 5.5
  toggle_by_click hide "a click after the alarm"
  sleep "$(awk -v s="$notice_at" -v n="$(date +%s.%N)" 'BEGIN { d = 10.5 - (n - s); print (d > 0 ? d : 0) }')"
  ! grep -A2 'member=NotificationClosed' "$monitor" | grep -m1 -A1 uint32 ||
    fail "the notice was closed within $(seconds_since "$notice_at") s: $(grep -A2 'member=NotificationClosed' "$monitor")"
  desktop_shot notice
  notice_click
  wait_for "window_viewable $TIKOS_WIN" 50 ||
    fail "a click on the notice did not bring the window ($(window_report "$TIKOS_WIN"); the server said:" \
      "$(grep -A3 -e member=ActionInvoked -e member=NotificationClosed "$monitor"))"
  echo "the notice stayed $(seconds_since "$notice_at") s, until it was clicked"

  # The menu's entries: the alarm moves to 7:35, "Otevřít" brings the hidden window, "Ukončit" ends
  # the program and the settings are saved.
  sleep 1.5
  menu_entry "Přidat 5 minut"
  menu_entry "Přidat 5 minut"
  menu_entry "Odebrat 5 minut"
  toggle_by_click hide "a click before \"Otevřít\""
  menu_entry "Otevřít"
  wait_for "window_viewable $TIKOS_WIN" 50 || fail "\"Otevřít\" did not bring the window"
  local picked took
  menu_entry "Ukončit"
  picked=$(date +%s.%N)
  while kill -0 "$TIKOS_PID" 2>/dev/null && awk -v s="$(seconds_since "$picked")" 'BEGIN { exit !(s < 10) }'; do
    sleep 0.01
  done
  took=$(seconds_since "$picked")
  ! kill -0 "$TIKOS_PID" 2>/dev/null || fail "\"Ukončit\" did not end the program"
  echo "\"Ukončit\", picked after the alarm: ended $took s after the pick was made"
  awk -v t="$took" 'BEGIN { exit !(t <= 0.5) }' || fail "\"Ukončit\" after the alarm: ended only after $took s"
  grep -q '"minuty"="35"' "$reg" || fail "the menu's five-minute entries did not act, or nothing was saved: $(cat "$reg")"
}

# sigterm_ends EXE SECONDS: the program, run for SECONDS and then sent SIGTERM, ends within 0.5 s
# with its settings saved.
sigterm_ends() {
  local exe=$1 seconds=$2 reg="$XDG_DATA_HOME/Tikoš/registry.reg" sent took
  rm -f "$reg"
  start_tikos "$exe"
  sleep "$seconds"
  sent=$(date +%s.%N)
  kill -TERM "$TIKOS_PID"
  while kill -0 "$TIKOS_PID" 2>/dev/null; do sleep 0.01; done
  took=$(seconds_since "$sent")
  echo "SIGTERM after $seconds s: ended in $took s"
  awk -v t="$took" 'BEGIN { exit !(t <= 0.5) }' || fail "SIGTERM after $seconds s: ended only after $took s"
  [ -f "$reg" ] || fail "SIGTERM: the settings were not saved"
}
