#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# The wake helper on its own, on a private system bus that starts it as root without systemd:
# it runs as its system user with only CAP_WAKE_ALARM; it never waits (another user's withdrawal
# with polkit stopped, an authorised hold under three kinds of flood, its memory meanwhile); its
# idle end and SIGTERM leave no request unanswered; it leaves a rate-limited trail in the system
# log with nothing a caller sent as text; and it survives random messages with a misbehaving
# polkit. The figures are printed.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/system_bus.sh"
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
start_system_bus "$build"

client() { "$E2E_PYTHON" "$here/wake_client.py" "$@"; }
other() { as_user nobody "$E2E_PYTHON" "$here/wake_client.py" "$@"; }
# expect_quick WHAT ANSWER LIMIT: WHAT ("answer seconds") is ANSWER (perhaps after "ended" and
# once more) within LIMIT seconds.
expect_quick() {
  local got=$1 want=$2 limit=$3 answer seconds
  read -r answer seconds <<<"$got"
  [ "$answer" = "$want" ] || [ "$answer" = "cz.tikos.Wake.Error.Ended,then,$want" ] ||
    fail "answered '$got', expected $want"
  awk -v s="$seconds" -v l="$limit" 'BEGIN {exit !(s < l)}' || fail "answered after $seconds s (limit $limit s)"
}

# --- One capability, as its own user -----------------------------------------------------------
# hold_staying SECONDS: a caller holds a wake that far ahead and stays on the bus SECONDS.
hold_staying() {
  local now
  now=$(date +%s)
  client hold-and-leave 3600 "$1" >"$E2E_TMP/holder.out" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "grep -q forged '$E2E_TMP/holder.out'" 100 || fail "the hold: $(cat "$E2E_TMP/holder.out")"
  grep -qx ok "$E2E_TMP/holder.out" || fail "the hold was refused: $(cat "$E2E_TMP/holder.out")"
  expect_wake $((now + 3600))
}
hold_staying 2
expect_helper_confined "$HELPER" "started by the bus as root"
expect_no_wake "after its caller left"

# --- polkit stopped: another user's withdrawal is answered at once ------------------------------
kill -STOP "$SB_POLKIT_PID"
for i in 1 2 3; do client timed hold 3600 >"$E2E_TMP/stuck.$i" 2>&1 & done
sleep 0.5
first=$(other timed withdraw)
second=$(other timed withdraw)
expect_quick "$first" ok 5
expect_quick "$second" ok 5
echo "polkit stopped, three holds waiting on it: another user's withdrawal answered in $(cut -d' ' -f2 <<<"$first") s, again in $(cut -d' ' -f2 <<<"$second") s"
wait_for "[ \$(cat $E2E_TMP/stuck.* | wc -l) -eq 3 ]" 200 || fail "the waiting holds were not answered: $(cat "$E2E_TMP"/stuck.*)"
kill -CONT "$SB_POLKIT_PID"
echo "the waiting holds: $(cat "$E2E_TMP"/stuck.* | tr '\n' ';')"
grep -q cz.tikos.Wake.Error.NoAuthority "$E2E_TMP/stuck.1" || fail "a hold polkit did not answer: $(cat "$E2E_TMP/stuck.1")"
expect_no_wake "after polkit stopped"

# --- Three kinds of flood from an unprivileged user: an authorised hold is answered at once -----
# polkit busy with that user: it never answers about them.
polkit_answer hang "$(id -u nobody)"
# flood NAME ARGS...: a flood from the other user in the background, its process in `floods`.
floods=()
flood() {
  local name=$1
  shift
  (exec setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups     "$E2E_PYTHON" "$here/wake_client.py" "$@" >"$E2E_TMP/flood.$name" 2>&1) &
  floods+=($!)
}
flood q flood-questions 20 40
flood h flood-holds 3000 40
flood j flood-junk 480 128 40
E2E_PIDS+=("${floods[@]}")
sleep 1
during=$(client timed hold 3600)
wait_for "cat $E2E_TMP/flood.* | grep -c sent | grep -qx 3" 300 ||
  fail "the floods were not sent: $(cat "$E2E_TMP"/flood.*)"
after=$(client timed hold 3600)
expect_quick "$during" ok 5
expect_quick "$after" ok 5
pid=$(helper_pid)
hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
echo "floods (20 connections polkit never answers about, 3000 holds not awaited, 480 x 128 kB of junk):" \
  "an authorised hold answered in $(cut -d' ' -f2 <<<"$during") s while they were sent, $(cut -d' ' -f2 <<<"$after") s once sent;" \
  "the helper's peak memory $((hwm / 1024)) MB"
[ "$hwm" -lt $((64 * 1024)) ] || fail "the helper grew to $hwm kB"
asked=$(grep -c '"hang"' "$SB_POLKIT_LOG")
# Each of the 21 flooding connections has one question in flight and at most three requests
# waiting behind it; the rest of its 3000 or 6 requests are refused at once.
echo "polkit was asked $asked times about the flooding user's 3120 holds"
[ "$asked" -le $((21 * 4)) ] || fail "polkit was asked $asked times about 21 connections"
[ "$(client timed withdraw | cut -d' ' -f1)" = ok ] || fail "the withdrawal after the floods was refused"
kill "${floods[@]}"
wait "${floods[@]}" 2>/dev/null || true
polkit_answer yes
expect_no_wake "after the floods"

# --- The trail --------------------------------------------------------------------------------
grep -Eq "tikos-probuzeni\[[0-9]+\]: uid 0 pid [0-9]+: Hold moment [0-9]+: held" "$SB_SYSLOG" ||
  fail "no grant in the system log: $(head -5 "$SB_SYSLOG")"
grep -Eq "uid 0 pid [0-9]+: Hold moment [0-9]+: refused: polkit did not answer" "$SB_SYSLOG" ||
  fail "no refusal in the system log: $(cat "$SB_SYSLOG")"
grep -q "the rest of this minute's are not logged" "$SB_SYSLOG" || fail "the flood was not cut short in the log"
! grep -q ZZZZ "$SB_SYSLOG" || fail "a caller's junk reached the log"
echo "system log: $(wc -l <"$SB_SYSLOG") lines, e.g.:"
grep -m1 -E "held" "$SB_SYSLOG" | sed 's/^/  /'
grep -m1 -E "refused" "$SB_SYSLOG" | sed 's/^/  /'
grep -m1 -E "not logged" "$SB_SYSLOG" | sed 's/^/  /'

# --- The idle end answers what came meanwhile; SIGTERM ends it cleanly ------------------------
race=$(client idle-race 8 3)
echo "holds and withdrawals about the idle end:"; awk '{print "  " $0}' <<<"$race"
! grep -q NoReply <<<"$race" || fail "a request went unanswered at the idle end"
! grep -Eq "again [^o]" <<<"$race" || fail "a hold asked again was refused"
hold_staying 30
kill -TERM "$HELPER"
wait_for "! kill -0 $HELPER" 50 || fail "SIGTERM did not end the helper"
[ -z "$(helper_pid)" ] || fail "the name outlived the helper"
[ "$(client timed hold 3600 | cut -d' ' -f1)" = ok ] || fail "the bus did not start the helper again"
[ "$(helper_pid)" != "$HELPER" ] || fail "the same helper answered"
client timed withdraw >/dev/null
expect_no_wake "after SIGTERM and a new start"
# SIGTERM while a hold waits on a stopped polkit: the hold is answered "ended" at once, without
# waiting for polkit, and asked again reaches a new helper.
kill -STOP "$SB_POLKIT_PID"
client timed hold 3600 >"$E2E_TMP/cut.out" 2>&1 &
cut=$!
wait_for '[ -n "$(helper_pid)" ]' 100 || fail "no helper for the hold"
old=$(helper_pid)
sleep 0.5
kill -TERM "$old"
wait_for "! kill -0 $old" 20 || fail "SIGTERM with a hold waiting on polkit did not end the helper at once"
wait "$cut" || true
kill -CONT "$SB_POLKIT_PID"
grep -q '^cz.tikos.Wake.Error.Ended,then,' "$E2E_TMP/cut.out" || fail "the waiting hold: $(cat "$E2E_TMP/cut.out")"
echo "SIGTERM with a hold waiting on polkit: $(cat "$E2E_TMP/cut.out")"
expect_no_wake "after SIGTERM with a hold waiting"
grep -q "ended:" "$SB_SYSLOG" && fail "the helper ended with an error: $(grep ended: "$SB_SYSLOG")"
echo "SIGTERM: the helper ended and the bus started a new one"

# --- Random messages from callers that come and go, with a misbehaving polkit ----------------
polkit_answer chaos 5
fuzz=$(client fuzz 4000 8)
echo "bus fuzz with a misbehaving polkit:"; awk '{print "  " $0}' <<<"$fuzz"
polkit_answer yes
grep -q '^after ok$' <<<"$fuzz" || fail "the helper does not answer after the fuzz run: $fuzz"
expect_no_wake "after the fuzz run"

# --- Started as systemd's unit starts it: its user, the capability ambient and bounding ----------
services="$build/packaging/test-system-services/cz.tikos.Wake.service"
helper=$(sed -n 's/^Exec=//p' "$services")
ASAN_OPTIONS=detect_leaks=1 setpriv --reuid="$SB_HELPER_USER" --regid="$(id -g "$SB_HELPER_USER")" \
  --clear-groups --bounding-set=-all,+wake_alarm --inh-caps=-all,+wake_alarm --ambient-caps=+wake_alarm \
  "$helper" >>"$SB_BUS_LOG" 2>&1 &
E2E_PIDS+=($!)
wait_for '[ -n "$(helper_pid)" ]' 100 || fail "the helper started as its user did not come up: $(tail -3 "$SB_BUS_LOG")"
hold_staying 2
expect_helper_confined "$HELPER" "started as its user with the capability, as systemd starts it"
expect_no_wake "started as its user"
# Without the capability it says why and does not start.
if setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$helper" 2>"$E2E_TMP/nocap.err"; then
  fail "the helper ran without CAP_WAKE_ALARM"
fi
grep -q "CAP_WAKE_ALARM" "$E2E_TMP/nocap.err" || fail "no word why: $(cat "$E2E_TMP/nocap.err")"
echo "started as its own user with the capability: the same confinement; without it: $(cat "$E2E_TMP/nocap.err")"
expect_sanitizers_quiet
echo "wake helper: confined, never waiting, ending cleanly, logged, fuzzed"
