#!/usr/bin/env bash
# A StatusNotifierItem host is told of a new tooltip only when its text has changed: with the wall
# clock standing still the hint stays the same, and over eight ticks no NewToolTip signal goes
# out; once the clock moves, the new text goes out, one signal for each change.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display notray
start_session_bus
start_stub watcher
start_tikos "$exe" '2026-12-15 06:00:10'
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 50 || fail "the icon did not register with the watcher"
sleep 2

monitor="$E2E_TMP/sni.monitor"
timeout 290 dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierItem'" >"$monitor" 2>&1 &
E2E_PIDS+=($!)
wait_for "grep -q NameAcquired '$monitor'" 50 || sleep 1
signals() { grep -c "member=$1" "$monitor" || true; }

# The clock stands still: the same hint at every tick.
sleep 8
[ "$(signals NewToolTip)" = 0 ] || fail "an unchanged tooltip was sent $(signals NewToolTip) times in 8 s"
[ "$(signals NewIcon)" = 0 ] || fail "an unchanged icon was sent $(signals NewIcon) times in 8 s"
[ "$(signals NewTitle)" = 0 ] || fail "an unchanged title was sent $(signals NewTitle) times in 8 s"

# One step of the clock: one new text, sent once.
set_clock '2026-12-15 06:05:10'
wait_for '[ "$(signals NewToolTip)" -ge 1 ]' 50 || fail "the changed tooltip was not sent"
sleep 3
[ "$(signals NewToolTip)" = 1 ] || fail "one change of the tooltip was sent $(signals NewToolTip) times"

# Running, the countdown's seconds change at every tick, and each change goes out.
set_clock '@2026-12-15 06:10:10'
sleep 4
count=$(signals NewToolTip)
[ "$count" -ge 3 ] && [ "$count" -le 7 ] || fail "a running clock sent $((count - 1)) tooltips in 4 s"
stop_tikos
echo "tooltip sent only when it changed: none in 8 s standing still, $((count - 1)) in 4 s running"
