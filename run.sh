#!/usr/bin/env bash
# Installs what is missing, builds Tikoš and starts it. Without a display it says so, starts it on a
# virtual display (Xvfb with a window manager that has a tray) and saves a screenshot.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/scripts/setup.sh"
build="$here/build-run"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIKOS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tikos tikos-aktualizace -j"$(nproc)"
exe="$build/app/tikos"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$exe"
fi

shot="${TIKOS_SCREENSHOT:-$here/screenshot.png}"
echo "No display here: starting Tikoš on a virtual display (Xvfb) and saving a screenshot to $shot"
display=":$(( (RANDOM % 400) + 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
cleanup() { kill "$app" "$wm" 2>/dev/null || true; sleep 0.5; kill "$xvfb" 2>/dev/null || true; }
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
icewm >/dev/null 2>&1 &
wm=$!
# The tray is there once the window manager owns the tray selection.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.1
done
sleep 1
"$exe" &
app=$!
trap cleanup EXIT
for _ in $(seq 100); do
  xdotool search --name '^Tikoš$' >/dev/null 2>&1 && break; sleep 0.1
done
sleep "${TIKOS_SHOW_SECONDS:-3}"
import -window root "$shot"
echo "Screenshot saved: $shot"
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
