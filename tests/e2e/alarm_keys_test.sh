#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# Under XFCE's window manager (xfwm4), someone types into another program when the alarm comes:
# the main window comes forward (the alert too) but the keys stay in the other program, and the
# alarm time is unchanged. Once with the main window under the other program and the full-screen
# alert, once with it minimized and the balloon style.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/real_desktop.sh"
exe=$1
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_bare_desktop
start_daemon xfconfd /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
wait_bus_name org.xfce.Xfconf xfconfd
start_window_manager xfwm4 xfwm4 --compositor=off

active_window() { xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*' | head -n1; }
# The keys the other program (xev) received, as their key names.
typed_into_other() { grep -A2 '^KeyPress' "$E2E_TMP/xev.$1.log" | grep -o 'keysym 0x[0-9a-f]*, [^)]*' | awk '{print $3}' | tr '\n' ' '; }

# typing_at_alarm NAME STYLE(1 full screen, 0 balloon) minimized|under
typing_at_alarm() {
  local name=$1 style=$2 how=$3 main other
  store_alarm_settings "$style"
  start_tikos_after_update "$exe" '2026-12-15 07:29:50'
  main=$TIKOS_WIN
  xev -event keyboard -name "jiny-$name" >"$E2E_TMP/xev.$name.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "xdotool search --onlyvisible --name '^jiny-$name\$'" 100 || fail "$name: the other program's window did not open"
  other=$(xdotool search --onlyvisible --name "^jiny-$name\$" | head -n1)
  if [ "$how" = minimized ]; then
    xdotool windowminimize "$main"
    wait_for '[ "$(window_state "$main")" = Iconic ]' 50 || fail "$name: minimizing left the window $(window_state "$main")"
  fi
  focus_window "$other"
  wait_for "[ \"\$(active_window)\" = $(printf '0x%x' "$other") ]" 50 || fail "$name: the other program has no focus"
  [ "$how" = minimized ] || above "$other" "$main" || fail "$name: the other program is not above the main window"

  # Two seconds before the alarm the clock goes on.
  ring
  wait_for "window_viewable $main && above $main $other" 100 || fail "$name: the alarm did not bring the main window forward"
  xdotool type --delay 60 "12"
  xdotool key Tab
  xdotool type --delay 60 "45"
  sleep 1
  [ "$(active_window)" = "$(printf '0x%x' "$other")" ] || fail "$name: the alarm took the focus (active: $(xdotool getwindowname "$(active_window)"); the other program got '$(typed_into_other "$name")')"
  [ "$(typed_into_other "$name")" = "1 2 Tab 4 5 " ] || fail "$name: the other program received '$(typed_into_other "$name")'"
  stop_tikos
  { grep -q '"hodiny"="7"' "$reg" && grep -q '"minuty"="30"' "$reg"; } ||
    fail "$name: the alarm time changed: $(grep -e hodiny -e minuty "$reg")"
  echo "$name: the window came forward, the keys stayed in the other program, the alarm is 7:30"
}

[ -n "${ONLY_MIN:-}" ] || typing_at_alarm under 1 under
typing_at_alarm minimized 0 minimized
