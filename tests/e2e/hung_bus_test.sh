#!/usr/bin/env bash
# Message buses that take the connection and never answer (a hung or stopped bus daemon), as the
# session bus, the system bus, or both. The main window is up at once and the clock ticks every
# second; the alarm still comes with its full-screen alert and its sound. A bus that answers later
# is used then: the tray icon goes to the session bus's StatusNotifierItem watcher, and the login
# manager's sleep watch joins the system bus.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display
start_sound_server

# hung_socket NAME: a socket at $E2E_TMP/NAME.sock that takes connections and never answers; its
# process id is HUNG_PID.
hung_socket() {
  "$E2E_PYTHON" "$here/hung_peers.py" socket "$E2E_TMP/$1.sock" 240 >"$E2E_TMP/$1.hung.log" 2>&1 &
  HUNG_PID=$!
  E2E_PIDS+=("$HUNG_PID")
  wait_for "grep -q ready '$E2E_TMP/$1.hung.log'" 100 || fail "the hung $1 socket did not start"
}

# launch_timed CASE: starts the program on a fresh home and the test's clock, waits for its main
# window and sets TIKOS_PID, TIKOS_WIN and TOOK (seconds from the start to the window).
launch_timed() {
  local started
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  started=$(date +%s.%N)
  launch_tikos "$exe" '@2026-12-15 07:29:00'
  # Generous for a loaded machine: a start that waits for a hung bus has shown nothing after 60 s.
  await_main_window 300 "$1 (30 s)"
  TOOK=$(awk -v a="$started" -v b="$SHOWN_AT" 'BEGIN { printf "%.2f", b - a }')
}

# rings CASE: the alarm set to 7:30 and the clock put just before it: the full-screen alert comes
# and the sound plays.
rings() {
  focus_window "$TIKOS_WIN"
  xdotool key 7 Tab 3 0
  sleep 0.5
  ring
  expect_alert 100 "$1"
  wait_for "pactl list short sink-inputs | grep -q ." 100 || fail "$1: no sound at the alarm"
}

# on_bus ADDRESS: the program has a connection of its own on the bus at ADDRESS.
on_bus() {
  local name
  for name in $(dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '":[0-9.]*"' | tr -d '"'); do
    dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
      grep -qw "uint32 $TIKOS_PID" && return 0
  done
  return 1
}
# buses SESSION SYSTEM: the session and system bus addresses the program is given ("-" for none).
buses() {
  if [ "$1" = - ]; then unset DBUS_SESSION_BUS_ADDRESS; else export DBUS_SESSION_BUS_ADDRESS="$1"; fi
  if [ "$2" = - ]; then unset DBUS_SYSTEM_BUS_ADDRESS; else export DBUS_SYSTEM_BUS_ADDRESS="$2"; fi
}

# hung CASE SESSION SYSTEM [CHECK]: the program beside those buses; CHECK is a command that must
# succeed while it runs.
hung() {
  local kind=$1 ticks longest
  buses "$2" "$3"
  launch_timed "$kind"
  read -r ticks longest < <(watch_ticks "$TIKOS_WIN" 6)
  echo "$kind: main window up after $TOOK s; over 6 s the seconds changed $ticks times," \
    "standing still $longest s at most"
  awk -v l="$longest" 'BEGIN { exit !(l < 2.5) }' || fail "$kind: the clock stood still for $longest s"
  [ -z "${4:-}" ] || wait_for "$4" 100 || fail "$kind: $4 did not hold"
  rings "$kind"
  stop_tikos
  buses - -
}

# For comparison, the same start with no bus at all, on this machine at this load.
buses - -
launch_timed "no bus"
echo "no bus: main window up after $TOOK s"
stop_tikos
hung_socket session
hung_socket system
# The accessibility service names its bus on the display too: accessibility goes there while the
# session bus does not answer.
start_bus a11y
a11y_bus=$BUS_ADDRESS
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$a11y_bus"
hung "hung session bus" "unix:path=$E2E_TMP/session.sock" - "on_bus '$a11y_bus'"
xprop -root -remove AT_SPI_BUS
hung "hung system bus" - "unix:path=$E2E_TMP/system.sock"
hung "both buses hung" "unix:path=$E2E_TMP/session.sock" "unix:path=$E2E_TMP/system.sock"

# The buses come back: a real bus takes the hung one's place and the hung one ends.
# answers_later NAME HUNG_PID: a real bus takes the place of the hung socket NAME, whose process
# then ends; BUS_ADDRESS is the real bus's own address.
answers_later() {
  mv -f "$E2E_TMP/$1-real.bus" "$E2E_TMP/$1.sock"
  kill "$2"
}
hung_socket session
session_hung=$HUNG_PID
hung_socket system
system_hung=$HUNG_PID
buses "unix:path=$E2E_TMP/session.sock" "unix:path=$E2E_TMP/system.sock"
launch_timed "buses that answer later"
echo "buses that answer later: main window up after $TOOK s"
sleep 2
start_bus system-real
answers_later system "$system_hung"
answered=$(date +%s.%N)
wait_for "on_bus 'unix:path=$E2E_TMP/system.sock'" 300 ||
  fail "the program did not join the system bus once it answered"
echo "the program joined the system bus $(seconds_since "$answered") s after it answered"
# The session bus comes with a StatusNotifierItem tray already on it.
start_bus session-real
DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS start_stub watcher
answers_later session "$session_hung"
answered=$(date +%s.%N)
wait_for "grep -q '\"item\"' '$E2E_TMP/watcher.log'" 300 ||
  fail "the tray icon did not come to the session bus's watcher once the bus answered"
echo "the tray icon came to the session bus $(seconds_since "$answered") s after it answered"
stop_tikos
echo "hung buses hold neither the window nor the clock nor the alarm; a bus that answers later is used"
