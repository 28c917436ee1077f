#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# A StatusNotifierItem host is told of a new tooltip only when its text has changed. The hint
# carries the countdown's seconds, so a running clock changes it at every tick; a refresh that
# comes to the same text (the clock set to the same time of day on another day, as a correction
# of the date does) sends nothing. Once the clock moves, each change goes out once.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display notray
start_session_bus
start_stub watcher
start_tikos "$exe" '@2026-12-20 06:00:05'
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 50 || fail "the icon did not register with the watcher"
set_clock '2026-12-20 06:00:10' # and there it stands
sleep 2

monitor="$E2E_TMP/sni.monitor"
timeout 290 dbus-monitor --session "type='signal'" >"$monitor" 2>&1 &
E2E_PIDS+=($!)
wait_for "grep -q NameAcquired '$monitor'" 50 || sleep 1
signals() { grep -ac "member=$1" "$monitor" || true; }

# Five refreshes to the same text: the same time of day, a day earlier each time (earlier, so
# that no alarm moment is passed).
for day in 19 18 17 16 15; do
  set_clock "2026-12-$day 06:00:10"
  sleep 1.5
done
[ "$(signals NewToolTip)" = 0 ] || fail "an unchanged tooltip was sent $(signals NewToolTip) times in five refreshes"
[ "$(signals NewIcon)" = 0 ] || fail "an unchanged icon was sent $(signals NewIcon) times"
[ "$(signals NewTitle)" = 0 ] || fail "an unchanged title was sent $(signals NewTitle) times"

# One step of the clock: one new text, sent once.
set_clock '2026-12-15 06:05:10'
wait_for '[ "$(signals NewToolTip)" -ge 1 ]' 50 || fail "the changed tooltip was not sent: $(grep -a member= "$monitor" | sort | uniq -c | head)"
sleep 3
[ "$(signals NewToolTip)" = 1 ] || fail "one change of the tooltip was sent $(signals NewToolTip) times"

# Running, the countdown's seconds change at every tick, and each change goes out.
set_clock '@2026-12-15 06:10:10'
sleep 4
count=$(signals NewToolTip)
{ [ "$count" -ge 3 ] && [ "$count" -le 7 ]; } || fail "a running clock sent $((count - 1)) tooltips in 4 s"
stop_tikos
echo "tooltip sent only when it changed: none for five refreshes to the same text, $((count - 1)) in 4 s running"
