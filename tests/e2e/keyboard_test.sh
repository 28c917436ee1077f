#!/usr/bin/env bash
# Keys typed as a person types them, through the X server: with 7:30 remembered, 6 pressed at start
# sets 6:30 (not 76, clamped to 23:30); Alt alone highlights the menu bar's first entry, and Esc
# brings the focus back to the hour field with its text selected again.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display
no_system_bus

# start: the program with 7:30 remembered, the new-version window its start shows closed, the
# main window in front with the focus where its first showing put it.
start() {
  store_alarm_settings 1
  launch_tikos "$exe"
  close_new_version_window Escape
  await_main_window
  focus_window "$TIKOS_WIN"
}

# The remembered alarm as the program saved it at its end: "H:M".
saved_alarm() {
  printf '%s:%s' "$(grep -o '"hodiny"="[0-9]*"' "$reg" | grep -o '[0-9]\+')" \
    "$(grep -o '"minuty"="[0-9]*"' "$reg" | grep -o '[0-9]\+')"
}

# How many pixels of the menu bar's first entry (the window's top left) have the highlight colour
# of the toolkit's style.
highlighted_pixels() {
  local x y w h
  read -r x y w h <<<"$MENU_FIRST_ENTRY_BOX"
  import -window "$TIKOS_WIN" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- | grep -ci '#308CC6' || true
}

start
xdotool key 6
stop_tikos
[ "$(saved_alarm)" = "6:30" ] || fail "6 typed at start set the alarm to $(saved_alarm), not 6:30"
echo "6 typed at start: the alarm is 6:30"

start
before=$(highlighted_pixels)
xdotool key alt
sleep 0.5
import -window "$TIKOS_WIN" "${TIKOS_SHOTS:-$E2E_TMP}/menu-after-alt.png"
after=$(highlighted_pixels)
[ "$after" -gt $((before + 300)) ] ||
  fail "Alt alone leaves the menu bar unmarked: $before highlighted pixels before, $after after"
xdotool key Escape
sleep 0.3
xdotool key 5
stop_tikos
[ "$(saved_alarm)" = "5:30" ] || fail "after Alt and Esc, 5 typed set the alarm to $(saved_alarm), not 5:30"
echo "Alt highlights the first entry ($before -> $after pixels); Esc and 5 give 5:30"
