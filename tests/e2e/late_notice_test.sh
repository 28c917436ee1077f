#!/usr/bin/env bash
# The balloon-style alarm's notice is never late, whatever the notification server does: one that
# never answers, and one that the bus is still starting (it takes 3 s, as KDE's service file that
# waits for Plasma does). The tray's own balloon is shown within a moment of the alarm; when the
# server's notice comes after it, that notice stays and the balloon goes, so that the alarm is told
# once.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display

# The program's balloon: its window of the tooltip kind (the tray's own balloon).
balloon_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^tikos$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}

# notification_service: the notification server as the bus starts it when a notice is sent; it
# takes 3 s to come, as KDE's service file that waits for Plasma does.
notification_service() {
  mkdir -p "$E2E_TMP/services"
  printf '%s\n' '[D-BUS Service]' 'Name=org.freedesktop.Notifications' \
    "Exec=/bin/sh -c \"sleep 3; exec $E2E_PYTHON $here/desktop_stub.py notifications $E2E_TMP/late.log 60\"" \
    >"$E2E_TMP/services/org.freedesktop.Notifications.service"
}

# rings CASE: the balloon-style alarm at 7:30, the clock put 2 s before it; sets DELAY, the seconds
# from the notice's sending (seen on the bus) to the balloon.
rings() {
  local sent
  store_alarm_settings 0
  start_tikos_after_update "$exe" '@2026-12-15 07:29:00' "$1"
  wait_for tray_icon_window 100 || fail "$1: no tray icon"
  watch_notices
  ring
  wait_for balloon_window 200 || fail "$1: no balloon within 20 s"
  sent=$(grep -m1 'member=Notify' "$E2E_TMP/notices.monitor" | grep -o 'time=[0-9.]*' | cut -d= -f2)
  [ -n "$sent" ] || fail "$1: no notice was sent to the server"
  DELAY=$(awk -v a="$sent" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  echo "$1: the balloon was seen $DELAY s after the notice went to the server"
  # A notice that waits for the server comes after 3 or 5 s, or not at all.
  awk -v d="$DELAY" 'BEGIN { exit !(d < 2.5) }' || fail "$1: the balloon came $DELAY s after the notice"
}

# A server that takes every notice and never answers.
start_session_bus
"$E2E_PYTHON" "$here/hung_peers.py" mute-notifications "$E2E_TMP/mute.log" 120 &
E2E_PIDS+=($!)
wait_for "grep -q ready '$E2E_TMP/mute.log'" 100 || fail "the mute notification server did not start"
rings "a server that never answers"
grep -q '"Notify"' "$E2E_TMP/mute.log" || fail "the notice was never sent to the server"
stop_tikos
kill "$SESSION_BUS_PID"

# A server the bus starts for the notice, which answers after 3 s: its notice stays, the balloon
# goes.
notification_service
start_session_bus "$E2E_TMP/services"
rings "a server being started"
wait_for "grep -q '\"notify\"' '$E2E_TMP/late.log'" 100 || fail "the started server got no notice"
wait_for "! balloon_window" 20 || fail "the balloon stayed beside the server's notice"
sleep 1
! grep -q '"close"' "$E2E_TMP/late.log" || fail "the server's notice was closed: $(cat "$E2E_TMP/late.log")"
stop_tikos
echo "the alarm's notice came at once beside a mute server and one being started, and once only"
