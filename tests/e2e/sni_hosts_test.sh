#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# StatusNotifierItem watchers that cannot be trusted. One that never answers (a panel that hangs or
# is stopped), and one that also announces hosts five times a second, hold neither the start nor the
# clock: the main window is up at once and the clock ticks every second. A watcher kept by KDE's
# background service says a host is registered when no panel runs: the tray counts only while a
# host is really on the bus, and a window hidden in it comes back when that host goes.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display notray
start_session_bus

# hung KIND: the window's start and the clock's ticks beside a watcher that does not answer.
hung() {
  local kind=$1 started took ticks longest
  start_stub "$kind"
  started=$(date +%s.%N)
  launch_tikos "$exe"
  # Generous for a loaded machine; a start that waits for the watcher takes 25 s.
  await_main_window 100 "$kind (10 s)"
  took=$(awk -v a="$started" -v b="$SHOWN_AT" 'BEGIN { printf "%.2f", b - a }')
  read -r ticks longest < <(watch_ticks "$TIKOS_WIN" 12)
  echo "$kind: main window up after $took s; over 12 s the seconds changed $ticks times," \
    "standing still $longest s at most; the watcher was called $(grep -c '"call"' "$E2E_TMP/$kind.log") times"
  grep -q '"call"' "$E2E_TMP/$kind.log" || fail "$kind: the watcher was never asked"
  awk -v l="$longest" 'BEGIN { exit !(l < 2.5) }' || fail "$kind: the clock stood still for $longest s"
  stop_tikos
  kill "$STUB_PID"
}
hung mute-watcher
hung flooding-watcher

# KDE's background service keeps the watcher; no panel runs yet.
start_stub kded-watcher
start_tikos "$exe"
wait_for "grep -q '\"item\"' '$E2E_TMP/kded-watcher.log'" 100 || fail "the icon did not register with the watcher"
xdotool windowminimize "$TIKOS_WIN"
wait_for '[ "$(window_state "$TIKOS_WIN")" = Iconic ]' 50 || fail "minimizing: $(window_state "$TIKOS_WIN")"
sleep 1.5
[ "$(window_state "$TIKOS_WIN")" = Iconic ] ||
  fail "minimized with no panel, the window went into a tray nobody shows: $(window_state "$TIKOS_WIN")"
# The panel starts: a click on the icon shows the window, the next hides it to the tray.
start_stub host
host=$STUB_PID
sleep 1
sni activate
wait_for "window_viewable $TIKOS_WIN && [ \"\$(window_state $TIKOS_WIN)\" = Normal ]" 50 ||
  fail "with a panel, a click did not show the window ($(window_report "$TIKOS_WIN"))"
sleep 1
sni activate
wait_for '[ "$(window_state "$TIKOS_WIN")" = Withdrawn ]' 50 ||
  fail "with a panel, a click did not hide the window to the tray ($(window_report "$TIKOS_WIN"))"
# The panel ends (it crashed, or the session's shell was replaced): the window comes back.
kill "$host"
wait_for '[ "$(window_state "$TIKOS_WIN")" != Withdrawn ]' 100 ||
  fail "the panel ended and left the window hidden ($(window_report "$TIKOS_WIN"))"
stop_tikos
echo "watchers that hang or flood hold nothing; a watcher with no panel is no tray"
