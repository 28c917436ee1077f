#!/usr/bin/env bash
# An alarm missed while the machine slept, or while the clock jumped past it, is not rung late but
# told once: the program's clock is moved ten minutes past the alarm, once with a stand-in login
# manager announcing the sleep and the wake-up on a private system bus, once with no login
# manager. The notice goes through the desktop's notification server (a stand-in with a tray host
# on a private session bus) and the main window, hidden to the tray before, comes back.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
notices="$E2E_TMP/notices"

start_display
start_bus session
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
start_bus system
export DBUS_SYSTEM_BUS_ADDRESS=$BUS_ADDRESS
start_bus_standins desktop --session "$DBUS_SESSION_BUS_ADDRESS" --notices "$notices"
# A sound server, to hear that nothing plays.
start_sound_server

# missed WHAT LOGIN NOTICE: LOGIN is the login manager's pid, or "" for none.
missed() {
  local what=$1 login=$2 notice=$3
  : >"$notices"
  start_tikos "$exe" '2026-12-15 07:29:00'
  focus_window "$TIKOS_WIN"
  xdotool key 7 Tab 3 0
  sleep 1
  # Minimized, the window goes to the tray. On a loaded machine the window manager may not have
  # taken the first request yet: one more, well apart.
  for _ in 1 2 3; do
    xdotool windowminimize "$TIKOS_WIN"
    wait_for "! window_viewable $TIKOS_WIN" 30 && break
  done
  ! window_viewable "$TIKOS_WIN" || fail "$what: the window did not go to the tray"

  [ -z "$login" ] || kill -USR1 "$login" # PrepareForSleep(true)
  sleep 0.5
  set_clock '@2026-12-15 07:40:00'
  # From the jump on, eight seconds: the wake-up announced after the first one, the notice within
  # them, and never the alert or the sound.
  for i in $(seq 40); do
    [ "$i" != 5 ] || [ -z "$login" ] || kill -USR2 "$login" # PrepareForSleep(false)
    ! xdotool search --onlyvisible --name '^Upozornění$' >/dev/null 2>&1 || fail "$what: the missed alarm's alert came"
    [ -z "$(pactl list short sink-inputs)" ] || fail "$what: the missed alarm sounded"
    sleep 0.2
  done
  wait_for "grep -q zmeškáno '$notices'" 100 || fail "$what: no notice ($(cat "$notices"))"
  [ "$(grep -c zmeškáno "$notices")" = 1 ] || fail "$what: told more than once: $(cat "$notices")"
  grep -qxF "Tikoš	$notice" "$notices" || fail "$what: the notice reads '$(cat "$notices")'"
  window_viewable "$TIKOS_WIN" || fail "$what: the main window did not come back"
  stop_tikos
  echo "$what: $(cat "$notices")"
}

start_bus_standins login --system "$DBUS_SYSTEM_BUS_ADDRESS"
login=$STANDINS_PID
missed "asleep" "$login" "Buzení v 7:30 zmeškáno: počítač spal."
kill "$login"
wait "$login" 2>/dev/null || true
missed "clock jump, no login manager" "" "Buzení v 7:30 zmeškáno: hodiny počítače poskočily dopředu."
