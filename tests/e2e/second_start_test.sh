#!/usr/bin/env bash
# One Tikoš per user: a second start brings the running one's window forward and ends, also with
# no session bus; a Tikoš that was killed leaves nothing that blocks the next start.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display
start_tikos "$exe"

# Hidden to the tray.
wait_for "tray_icon_window" 100 || fail "no tray icon"
tray=$(tray_icon_window)
click_in "$tray" 4 4
wait_for "! window_viewable $TIKOS_WIN" 50 || fail "a tray click did not hide the window"

# The second start ends at once and the first one's window is back.
"$exe" >"$E2E_TMP/second.log" 2>&1 &
second=$!
E2E_PIDS+=("$second")
wait_for "! kill -0 $second" || true
! kill -0 "$second" 2>/dev/null || fail "the second start keeps running"
wait "$second" || fail "the second start ended with an error: $(cat "$E2E_TMP/second.log")"
wait_for "window_viewable $TIKOS_WIN" 50 || fail "the running Tikoš did not show its window"
[ "$(xdotool search --onlyvisible --name '^Tikoš$' | wc -l)" = 1 ] || fail "more than one main window"
kill -0 "$TIKOS_PID" || fail "the first Tikoš ended"

# A crash leaves its socket behind; the next start is not held back by it.
kill -9 "$TIKOS_PID"
wait "$TIKOS_PID" 2>/dev/null || true
[ -S "$XDG_RUNTIME_DIR/tikos.socket" ] || fail "no socket was left to test with"
start_tikos "$exe"
stop_tikos
echo "second start shows the running window; a crash does not block the next start"
