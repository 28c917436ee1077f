#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# MATE's window manager (marco) places a window shown again elsewhere unless the program sets its
# place: hidden to the tray and shown five times, the main window stays where it was. The tray is
# the stand-in StatusNotifierItem host, whose activation hides and shows the window.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/real_desktop.sh"
exe=$1

start_bare_desktop
start_stub watcher
export GSETTINGS_BACKEND=memory
start_window_manager marco marco --no-composite
start_tikos "$exe"
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 50 || fail "the icon did not register with the watcher"

# The frame's place on the screen: the window's own box moved by the frame's left and top.
place() {
  local x y w h left top
  read -r x y w h < <(window_box "$TIKOS_WIN")
  read -r left _ top _ < <(xprop -id "$TIKOS_WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((x - ${left:-0})) $((y - ${top:-0}))"
}

# Moved away from where the window manager first put it, as a user moves it.
xdotool windowmove "$TIKOS_WIN" 200 300
sleep 1
first=$(place)
for round in 1 2 3 4 5; do
  sni activate
  wait_for '[ "$(window_state "$TIKOS_WIN")" = Withdrawn ]' 50 || fail "round $round: activating the icon did not hide the window"
  sleep 1
  sni activate
  wait_for "window_viewable $TIKOS_WIN" 50 || fail "round $round: activating the icon did not show the window"
  sleep 1
  now=$(place)
  [ "$now" = "$first" ] || fail "round $round: the window moved from $first to $now"
done
stop_tikos
echo "marco: five times hidden and shown, the window stayed at $first"
