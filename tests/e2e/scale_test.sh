#!/usr/bin/env bash
# On a desktop scaled as desktops scale (Xft.dpi through xrdb, or QT_SCALE_FACTOR), the clock face
# shows its pictures drawn for that scale pixel for pixel, never a plain picture enlarged; the
# window's icons come in the scaled sizes; the alert covers the whole screen. Set TIKOS_SHOTS to a
# folder to keep a screenshot of the main window and of the alert at each scale.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
shots=${TIKOS_SHOTS:-$E2E_TMP/shots}
mkdir -p "$shots"

start_display
no_system_bus

# The sizes of the pictures in a window's _NET_WM_ICON, one "WxH" a line.
icon_sizes() {
  xprop -id "$1" -notype 32c _NET_WM_ICON | tr -d ',' | awk '{
    for (i = 3; i <= NF; ) { w = $i; h = $(i + 1); print w "x" h; i += 2 + w * h } }' | sort -u
}

# scaled NAME RATIO DPI [QT_SCALE_FACTOR]
scaled() {
  local name=$1 ratio=$2 dpi=$3 factor=${4:-} size alert
  echo "Xft.dpi: $dpi" | xrdb -merge
  if [ -n "$factor" ]; then export QT_SCALE_FACTOR=$factor; else unset QT_SCALE_FACTOR; fi
  store_alarm_settings 1
  launch_tikos "$exe" '2026-12-15 07:29:40' # still while the face is checked
  # The older version stored makes the start show the new-version window: closed first.
  close_new_version_window Escape "$name"
  await_main_window 200 "$name"
  import -window "$TIKOS_WIN" "$shots/main-$name.png"
  # 07:29: the units of hours and of minutes, and both separators.
  python3 "$here/picture_match.py" "$shots/main-$name.png" "$ratio" "$here/../../resources/digits" \
    71,4,54,81,7 199,4,54,81,9 125,4,20,81,10 253,4,20,81,10 ||
    fail "$name: the clock face is not drawn pixel for pixel (screenshot $shots/main-$name.png)"
  for size in 16 32; do
    size=$(python3 -c "import math; print(math.ceil($size * $ratio - 1e-6))")
    icon_sizes "$TIKOS_WIN" | grep -qx "${size}x${size}" ||
      fail "$name: no window icon of ${size} pixels among $(icon_sizes "$TIKOS_WIN" | tr '\n' ' ')"
  done
  set_clock '@2026-12-15 07:29:59'
  expect_alert 100 "$name"
  alert=$ALERT_WIN
  # At a fractional scale the toolkit may round the window's size up by a pixel.
  wait_for "window_box $alert | grep -Eqx '0 0 128[01] 102[45]'" 50 ||
    fail "$name: the alert does not cover the screen: $(window_box "$alert")"
  sleep 0.5
  # The alert lasts five seconds of the program's own timer: held while it is photographed.
  kill -STOP "$TIKOS_PID"
  import -window root "$shots/alert-$name.png"
  kill -CONT "$TIKOS_PID"
  stop_tikos
  echo "$name: the face shows the pictures drawn for $ratio, icons of the scaled sizes, the alert covers the screen"
}

scaled 1x 1 96
scaled 1.25x 1.25 120
scaled 1.5x 1.5 96 1.5
scaled 2x 2 192
scaled 3x 3 288
