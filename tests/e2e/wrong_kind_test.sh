#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# A remembered alarm hour stored in the key tree as a number where text belongs (a hand edit, an
# older tool): the start says so in a box, and then every way of ending the program ends it, with
# the window's value written over the stored one as text: Esc (the close button's path) and the
# session's end by SIGTERM and SIGHUP, also while the start's box is still open, within a second.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display

# The key tree of a user whose remembered hour is a DWORD.
store_wrong_kind() {
  store_alarm_settings 1
  sed -i 's/^"hodiny"="7"$/"hodiny"=dword:00000007/' "$reg"
  grep -q '"hodiny"=dword:00000007' "$reg" || fail "the stored hour is not a number: $(cat "$reg")"
}

# Starts the program and waits for the start's box about the stored hour; sets BOX.
start_to_box() {
  launch_tikos "$exe"
  E2E_PIDS+=("$TIKOS_PID")
  wait_for '[ -n "$(tikos_window DIALOG)" ]' 200 || fail "$1: no box about the stored hour at the start"
  BOX=$(tikos_window DIALOG)
  sleep 0.5
}

# ended_within PID SECONDS WHAT
ended_within() {
  local since took
  since=$(date +%s.%N)
  while kill -0 "$1" 2>/dev/null && awk -v s="$(seconds_since "$since")" -v l="$2" 'BEGIN { exit !(s < l + 5) }'; do
    sleep 0.02
  done
  took=$(seconds_since "$since")
  ! kill -0 "$1" 2>/dev/null || fail "$3: the program still runs $took s later"
  awk -v t="$took" -v l="$2" 'BEGIN { exit !(t <= l) }' || fail "$3: the program ended only after $took s"
  echo "$3: ended after $took s"
}

# The hour is written back as text, the field's value.
hour_written() {
  grep -q '^"hodiny"="[0-9]*"' "$reg" || fail "$1: the hour was not written over: $(grep hodiny "$reg")"
  ! grep -q 'dword' "$reg" || fail "$1: a number is left in the key tree: $(cat "$reg")"
}

# dismiss WINDOW KEY WHAT: the key typed into the window until it has gone (the new-version window
# opens beside the box and may take the focus first).
dismiss() {
  for _ in 1 2 3 4 5; do
    focus_window "$1"
    xdotool key "$2"
    wait_for "! window_viewable $1" 20 && return 0
  done
  fail "$3 does not go"
}

# Esc, the close button's path: after the start's box, the window closes at once and for good.
store_wrong_kind
start_to_box "Esc"
dismiss "$BOX" Return "Esc: the start's box"
# The older version stored makes the start show the new-version window: closed too (the keys
# for the box may have gone to it).
sleep 1
[ -z "$(new_version_window)" ] || dismiss "$(new_version_window)" Escape "Esc: the new-version window"
wait_for '[ -n "$(tikos_window NORMAL)" ]' 100 || fail "Esc: no main window"
focus_window "$(tikos_window NORMAL)"
xdotool key Escape
ended_within "$TIKOS_PID" 3 "Esc"
hour_written "Esc"

# The session ends while the start's box waits for its OK.
for signal in TERM HUP; do
  store_wrong_kind
  start_to_box "SIG$signal"
  kill -"$signal" "$TIKOS_PID"
  ended_within "$TIKOS_PID" 1 "SIG$signal with the start's box open"
  hour_written "SIG$signal"
done

# The session ends after the box has gone, with the window in use.
store_wrong_kind
start_to_box "SIGTERM later"
dismiss "$BOX" Return "SIGTERM later: the start's box"
wait_for '[ -n "$(tikos_window NORMAL)" ]' 100 || fail "SIGTERM later: no main window"
sleep 1
kill -TERM "$TIKOS_PID"
ended_within "$TIKOS_PID" 1 "SIGTERM after the start"
hour_written "SIGTERM after the start"
echo "a stored value of the wrong kind: written over at every end, the session's end within 1 s"
