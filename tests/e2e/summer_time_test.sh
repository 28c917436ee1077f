#!/usr/bin/env bash
# The alarm through both changes of summer time in Prague, on a wall clock moved under the program:
# 02:30 on the spring day (skipped: 02:00 CET -> 03:00 CEST) rings at 03:00:00 and is not told as
# missed, nor rung at 03:30; 02:30 on the autumn day (shown twice: 03:00 CEST -> 02:00 CET) rings at
# its first showing only. A ring is seen as the alert window coming; a notice would come through
# the desktop's notification server (a stand-in on a private session bus).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
notices="$E2E_TMP/notices"

export TZ=Europe/Prague
# The clock is given as seconds since the epoch, which names one moment also in the hour shown
# twice.
export FAKETIME_FMT=%s
moment() { echo "@$(TZ=UTC date -d "$1" +%s)"; }
at() { set_clock "$(moment "$1")"; }

start_display
start_bus session
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
# No login manager: a jump of the clock would be told as one.
no_system_bus
start_bus_standins desktop --session "$DBUS_SESSION_BUS_ADDRESS" --notices "$notices"

alert_shown() { [ -n "$(shown_window Upozornění)" ]; }

# alerts SECONDS: watches for SECONDS and prints how many times the alert window came.
alerts() {
  local n=0 shown=0
  for _ in $(seq $(($1 * 5))); do
    if alert_shown; then
      [ "$shown" = 1 ] || n=$((n + 1))
      shown=1
    else
      shown=0
    fi
    sleep 0.2
  done
  echo "$n"
}

# day WHAT START SECOND EXPECT_START EXPECT_SECOND (times in UTC): the alarm 2:30 set a minute
# before START, then the clock at START and at SECOND, watched for 15 s after each, with the
# alerts expected there.
day() {
  local what=$1 start=$2 second=$3 expect1=$4 expect2=$5 n
  : >"$notices"
  start_tikos "$exe" "$(moment "$(date -u -d "$start UTC - 1 minute" '+%F %T')")"
  focus_window "$TIKOS_WIN"
  xdotool key 2 Tab 3 0
  sleep 1
  at "$start"
  n=$(alerts 15)
  [ "$n" = "$expect1" ] || fail "$what: the alert came $n times from $(TZ=$TZ date -d "$start UTC"), not $expect1"
  at "$second"
  n=$(alerts 15)
  [ "$n" = "$expect2" ] || fail "$what: the alert came $n times from $(TZ=$TZ date -d "$second UTC"), not $expect2"
  ! grep -q zmeškáno "$notices" || fail "$what: told as missed: $(cat "$notices")"
  stop_tikos
  echo "$what: $(grep -h 'rings for\|missed' "$E2E_TMP/tikos.log" | tr '\n' ' ')"
}

# Spring: 01:59:55 CET, then 03:29:55 CEST.
day spring "2027-03-28 00:59:55" "2027-03-28 01:29:55" 1 0
grep -q 'rings for 02:30 at 030000' "$E2E_TMP/tikos.log" || fail "spring: did not ring at 03:00:00"
# Autumn: 02:29:55 CEST, then 02:29:55 CET.
day autumn "2027-10-31 00:29:55" "2027-10-31 01:29:55" 1 0
grep -q 'rings for 02:30 at 023000' "$E2E_TMP/tikos.log" || fail "autumn: did not ring at 02:30:00"
