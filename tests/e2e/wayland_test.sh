#!/usr/bin/env bash
# A Wayland session (a headless Weston with XWayland): Tikoš runs through XWayland by itself (with
# Qt's Wayland plugin installed, as setup installs it, the toolkit alone would pick Wayland), and
# the alarm's full-screen alert covers the screen and ends.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

timeout 240 weston --backend=headless-backend.so --xwayland --socket=tikos-wayland \
  --width=1280 --height=1024 --idle-time=0 --log="$E2E_TMP/weston.log" >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for "grep -q 'xserver listening on display' '$E2E_TMP/weston.log'" 100 ||
  fail "weston with XWayland did not start: $(tail -n5 "$E2E_TMP/weston.log")"
export WAYLAND_DISPLAY=tikos-wayland XDG_SESSION_TYPE=wayland
DISPLAY=$(grep -o 'xserver listening on display :[0-9]*' "$E2E_TMP/weston.log" | grep -o ':[0-9]*$')
export DISPLAY

# The remembered alarm time 7:30 (keys typed from outside do not reach a window here: the
# compositor has no keyboard). A version stored as older than this build opens the new-version
# window instead of an update check.
store_alarm_settings 1

start_tikos "$exe" '2026-12-15 07:29:45'
# Its window is an X11 window, on XWayland.
xprop -id "$TIKOS_WIN" WM_CLASS | grep -q '"tikos"' || fail "the main window is not on XWayland"
set_clock '@2026-12-15 07:29:57'

expect_alert 400
alert=$ALERT_WIN
geometry=$(xwininfo -id "$alert" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "1280x1024" ] || fail "the alert is $geometry, not the whole screen"
wait_for "! window_viewable $alert" 150 || fail "the alert did not end"
stop_tikos
echo "Wayland session: through XWayland, the alert filled the screen"
