#!/usr/bin/env bash
# The focus mark stands out from its background by at least 3:1 (WCAG 2.1, 1.4.11) in every window
# that takes the focus, at scale 1 and 2: measured in screenshots as what changes when a control
# takes the focus, against the background beside it. Set TIKOS_SHOTS to a folder to keep the
# screenshots of the windows (the alert's too).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
shots=${TIKOS_SHOTS:-$E2E_TMP/shots}
mkdir -p "$shots"
start_display
no_system_bus

# scaled NUMBERS...: the numbers times the scale, joined by commas.
scaled() { local out=() n; for n in "$@"; do out+=($((n * ratio))); done; (IFS=,; echo "${out[*]}"); }
# measure NAME WINDOW KEYS BOX BACKGROUND [RING]: a screenshot with the control in BOX (layout
# pixels "x y w h") focused, another after KEYS moved the focus away; the mark's contrast.
measure() {
  local name=$1 win=$2 keys=$3 box=$4 bg=$5 ring=${6:-} out
  import -window "$win" "$shots/$name-$scale.png"
  focus_window "$win"
  read -ra key_list <<<"$keys"
  xdotool key "${key_list[@]}"
  sleep 0.5
  import -window "$win" "$E2E_TMP/$name-$scale-unfocused.png"
  # shellcheck disable=SC2086
  out=$("$E2E_PYTHON" "$here/focus_contrast.py" "$shots/$name-$scale.png" \
    "$E2E_TMP/$name-$scale-unfocused.png" "$(scaled $box)" "$(scaled $bg)" ${ring:+$((ring * ratio))}) ||
    fail "$name at $scale: the focus mark is too faint: $out"
  echo "$name at $scale: $out"
}

for scale in 1x 2x; do
  ratio=${scale%x}
  echo "Xft.dpi: $((96 * ratio))" | xrdb -merge
  store_alarm_settings 1
  start_tikos "$exe" '@2026-12-15 07:25:00'

  expect_window 'Nová verze'
  focus_window "$WIN"
  measure nova-verze "$WIN" Tab "248 163 75 25" "240 175"
  xdotool key Escape
  window_gone 'Nová verze' 50 || fail "the new-version window stays"

  focus_window "$TIKOS_WIN"
  # The hour field, and a point of the background just right of it.
  top=$(clock_area_top "$TIKOS_WIN" "$ratio")
  read -r x y w h <<<"$HOUR_FIELD_BOX"
  measure main "$TIKOS_WIN" Tab "$x $((top + y)) $w $h" "$((x + w - 2)) $((top + y - 2))" 2

  open_from_menu "$TIKOS_WIN" settings "$ratio"
  focus_window "$WIN"
  measure nastaveni "$WIN" Tab "2 0 239 17" "0 8"
  xdotool key Escape

  open_from_menu "$TIKOS_WIN" about "$ratio"
  sleep 1
  measure o-programu "$WIN" shift+Tab "417 208 75 25" "414 220"
  # From "Zjistit verzi" past "Zavřít" and the account field to the e-mail link.
  xdotool key Tab Tab Tab
  sleep 0.5
  measure o-programu-odkaz "$WIN" Tab "48 168 120 16" "200 176"
  xdotool key Escape

  ring
  expect_alert 200
  sleep 0.5
  import -window root "$shots/upozorneni-$scale.png"
  stop_tikos
done
echo "the focus mark stands out by at least 3:1 in every window, at scale 1 and 2"
