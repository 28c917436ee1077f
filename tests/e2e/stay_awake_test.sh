#!/usr/bin/env bash
# A machine woken for the alarm stays up for it: with the wake chosen, a resume in the minute
# before the alarm makes Tikoš take the login manager's block inhibitor on sleep, the lid switch
# and the idle action ("Buzení v 07:30"), kept through the ring and let go when the alert ends; a
# resume at another time takes none; one held is let go at once when the alarm is moved and when
# Tikoš ends. The login manager is a stand-in on a private system bus that lists each inhibitor
# and sees its descriptor closed; the program's clock is moved around the alarm.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
inhibitors="$E2E_TMP/inhibitors"
reg="$XDG_DATA_HOME/Tikoš/registry.reg"
touch "$inhibitors"

start_display notray
start_bus session
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
start_bus system
export DBUS_SYSTEM_BUS_ADDRESS=$BUS_ADDRESS
start_bus_standins login --system "$DBUS_SYSTEM_BUS_ADDRESS" --inhibitors "$inhibitors"
login=$STANDINS_PID

# The alarm 7:30, full screen, the wake chosen (no wake helper on this bus: the wake is asked for
# all the same, and the choice stands).
remember_wake_alarm "$reg" 7 30

lines() { grep -c "^$1	" "$inhibitors" || true; }
# slept_until TIME: the login manager announces a sleep, the clock runs on from TIME, and the
# wake-up is announced.
slept_until() {
  kill -USR1 "$login"
  sleep 0.3
  set_clock "@$1"
  sleep 0.3
  kill -USR2 "$login"
}
expect_held() {
  wait_for "[ \$(lines held) -ge $1 ]" 100 || fail "$2: no inhibitor taken: $(cat "$inhibitors")"
  [ "$(tail -n 1 "$inhibitors")" = "held	sleep:handle-lid-switch:idle	Tikoš	Buzení v 07:30	block" ] ||
    fail "$2: the inhibitor asked for: $(tail -n 1 "$inhibitors")"
}
expect_released() {
  wait_for "[ \$(lines released) -ge $1 ]" "${3:-50}" || fail "$2: the inhibitor was not let go: $(cat "$inhibitors")"
}

set_clock '2026-12-15 07:20:00'
start_tikos_after_update "$exe" '2026-12-15 07:20:00'

# A resume long before the alarm: nothing.
slept_until '2026-12-15 07:25:00'
sleep 2
[ "$(lines held)" = 0 ] || fail "an inhibitor after a resume five minutes before the alarm: $(cat "$inhibitors")"
echo "a resume five minutes before the alarm: no inhibitor"

# Woken 55 s before the alarm: held through the ring, let go once the alert has ended.
slept_until '2026-12-15 07:29:05'
expect_held 1 "woken before the alarm"
echo "woken 55 s before the alarm: $(tail -n 1 "$inhibitors")"
set_clock '@2026-12-15 07:29:57'
wait_for "xdotool search --onlyvisible --name '^Upozornění\$'" 100 || fail "the alarm did not ring"
[ "$(lines released)" = 0 ] || fail "let go before the alert ended: $(cat "$inhibitors")"
wait_for "! xdotool search --onlyvisible --name '^Upozornění\$'" 150 || fail "the alert did not end"
expect_released 1 "the alert ended"
echo "kept through the ring, let go when the alert ended"

# The next day, woken for the alarm and then the alarm moved by "Přidat 5 minut": let go at once.
slept_until '2026-12-16 07:29:10'
expect_held 2 "woken the next day"
focus_window "$TIKOS_WIN"
add_five_minutes_from_window_menu
expect_released 2 "the alarm moved" 30
echo "the alarm moved: let go at once"

# Woken for the moved alarm, then Tikoš ends: let go.
slept_until '2026-12-16 07:34:20'
wait_for "[ \$(lines held) -ge 3 ]" 100 || fail "woken for the moved alarm: $(cat "$inhibitors")"
[ "$(tail -n 1 "$inhibitors")" = "held	sleep:handle-lid-switch:idle	Tikoš	Buzení v 07:35	block" ] ||
  fail "the inhibitor for the moved alarm: $(tail -n 1 "$inhibitors")"
stop_tikos
expect_released 3 "Tikoš ended"
echo "Tikoš ended: let go"
[ "$(lines held)" = 3 ] || fail "more inhibitors than asked for: $(cat "$inhibitors")"
echo "stay awake: held only when woken for the alarm, let go at the alert's end, a move, the end"
