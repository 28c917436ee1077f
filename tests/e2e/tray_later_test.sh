#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# A tray that starts after Tikoš (as at log-in) receives the icon, and one that goes away does not
# leave the window hidden, not even when the window manager ends with it: first an XEmbed tray with
# no session bus, then a StatusNotifierItem watcher on a private bus.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

# XEmbed: the window manager's tray comes later.
start_display notray
start_tikos "$exe"
! tray_icon_window >/dev/null || fail "an icon with no tray"
stop_wm
start_wm
wait_for "tray_icon_window" 100 || fail "the tray that started later did not receive the icon"
tray=$(tray_icon_window)
click_in "$tray" 4 4
wait_for "! window_viewable $TIKOS_WIN" 50 || fail "a tray click did not hide the window"
[ "$(window_state "$TIKOS_WIN")" = Withdrawn ] || fail "hidden to the tray: $(window_state "$TIKOS_WIN")"
# The tray goes away with the window hidden in it: the window comes back, minimized.
stop_wm
start_wm notray
wait_for '[ "$(window_state "$TIKOS_WIN")" != Withdrawn ]' 100 ||
  fail "the tray went away and left the window hidden ($(window_report "$TIKOS_WIN"); $(cat "$E2E_TMP/tikos.log"))"
stop_tikos

# The tray ends together with the window manager (a restart, the end of a session): the request
# that shows the window goes to a window manager that is ending and never answers it. A tray apart
# from the window manager lets the test end the two in that order.
start_tikos "$exe"
start_stub xembed-tray
tray=$STUB_PID
wait_for "xdotool windowminimize $TIKOS_WIN && sleep 0.3 && [ \"\$(window_state $TIKOS_WIN)\" = Withdrawn ]" 20 ||
  fail "minimized with a tray, the window did not go to it ($(window_report "$TIKOS_WIN"))"
kill -STOP "$WM_PID"
kill "$tray"
sleep 1
kill -KILL "$WM_PID"
wait_for "! kill -0 $WM_PID" 50 || fail "the window manager did not end"
start_wm notray
wait_for '[ "$(window_state "$TIKOS_WIN")" != Withdrawn ]' 100 ||
  fail "the tray ended with the window manager and left the window hidden ($(window_report "$TIKOS_WIN"))"
stop_tikos

# StatusNotifierItem: the watcher comes later.
start_session_bus
start_tikos "$exe"
start_stub watcher
watcher=$STUB_PID
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 100 || fail "the watcher that started later did not receive the icon"
sni activate
wait_for "! window_viewable $TIKOS_WIN" 50 || fail "activating the icon did not hide the window"
# The watcher goes away: the window comes back.
kill "$watcher"
wait_for '[ "$(window_state "$TIKOS_WIN")" != Withdrawn ]' 100 ||
  fail "the watcher went away and left the window hidden ($(window_report "$TIKOS_WIN"); $(cat "$E2E_TMP/tikos.log"))"
# A watcher that starts again (a restarted panel) receives the icon again.
mv "$E2E_TMP/watcher.log" "$E2E_TMP/watcher-1.log"
start_stub watcher
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 100 || fail "the restarted watcher did not receive the icon"
# The window is minimized on the task bar: a click on the icon shows it.
sni activate
wait_for "window_viewable $TIKOS_WIN" 50 || fail "activating the icon after the restart did not act"
stop_tikos
echo "trays that start late receive the icon; trays that go away give the window back"
