# Steps that the whole-program tests (lib.sh) and the desktop trials (tests/desktops) both take.
# Sourcing this file only defines functions; the library that sources it defines
# fail MESSAGE (ends the run with the message) and track_pid PID NAME (ends PID with the run).
# shellcheck shell=bash
# The variables set here (BUS_ADDRESS, CLOCK_ENV...) are read by the scripts that source it.
# shellcheck disable=SC2034

# wait_for COMMAND [TENTHS]: polls until the command succeeds, up to TENTHS tenths of a second
# (default 10 s); fails (returns 1) when it never does.
wait_for() {
  local cmd=$1 tries=${2:-100}
  for _ in $(seq "$tries"); do eval "$cmd" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# start_xvfb FOLDER [WxH]: a virtual display of its own (1280x1024 unless told) with 24-bit
# colour; exports DISPLAY. Xvfb picks a free display number itself, so that several runs may go
# at once. Without -noreset it resets when its last client leaves (xdpyinfo below), and a client
# that connects during the reset is refused: a window manager started then is gone before the
# run begins, and monitors set with xrandr are forgotten.
start_xvfb() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 "${2:-1280x1024}x24" -noreset -nolisten tcp 3>"$folder/display" \
    >"$folder/xvfb.log" 2>&1 &
  track_pid $! Xvfb
  wait_for "[ -s '$folder/display' ]" || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$folder/display")"
  export DISPLAY
  wait_for xdpyinfo || fail "Xvfb does not answer"
}

# Whether a window manager has said so on the root window. (Without the property xprop says "no
# such atom on any window", which is why the window's id is looked for.)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; }

# start_message_bus CONFIG TYPE SOCKET [SERVICEDIRS [PREFIX...]]: a private message bus
# (dbus-daemon) of TYPE (session or system), never the machine's own, at the socket file SOCKET;
# it lets every connection send, receive, eavesdrop and own any name. SERVICEDIRS is the XML that
# says which services it starts on demand (none when empty). Its configuration is written to
# CONFIG, its output to CONFIG.log; PREFIX is a command that runs it (as another user, or bounded
# in time). Sets BUS_PID and BUS_ADDRESS.
start_message_bus() {
  local config=$1 type=$2 socket=$3 dirs=${4:-}
  shift $(($# < 4 ? $# : 4))
  cat >"$config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  $dirs
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
EOF
  "$@" dbus-daemon --config-file="$config" --nofork --nopidfile >"$config.log" 2>&1 &
  BUS_PID=$!
  track_pid "$BUS_PID" "$type-bus"
  wait_for "[ -S '$socket' ]" || fail "the $type bus did not start: $(cat "$config.log")"
  BUS_ADDRESS="unix:path=$socket"
}

# write_alarm_settings FILE FULLSCREEN: the key tree (registry.reg) of a user who ran an older
# Tikoš: the alarm 7:30 remembered, red alert text, full-screen (1) or balloon (0) style. The
# older version makes the start show the new-version window instead of running an update check.
write_alarm_settings() {
  mkdir -p "$(dirname "$1")"
  printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš]' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\hlavní]' "\"celá obrazovka\"=\"$2\"" \
    '"pamatovat čas buzení"="1"' '"barva písma"="255"' '"poslední verze"="1511240"' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\čas buzení]' '"hodiny"="7"' '"minuty"="30"' '' >"$1"
}

# A wall clock a run moves while the program runs, kept in a file: set_clock_file FILE TIME writes
# it, either "@YYYY-MM-DD hh:mm:ss", running on from there from the moment it is written, or
# "YYYY-MM-DD hh:mm:ss", standing still there. The program reads the file at every look at the
# clock: it is replaced whole, never seen empty.
set_clock_file() { echo "$2" >"$1.new" && mv -f "$1.new" "$1"; }

# on_clock_file FILE COMMAND...: runs the command (exec) on the wall clock of FILE. Its timers
# keep the real clock, which never stands still (libfaketime would otherwise stop them with the
# wall clock, and a move of the clock would fire them all at once).
on_clock_file() {
  clock_env "$1"
  shift
  exec env "${CLOCK_ENV[@]}" "$@"
}

# clock_env FILE: sets CLOCK_ENV to the environment (NAME=VALUE words for env) of a program on
# the wall clock of FILE.
clock_env() {
  CLOCK_ENV=("LD_PRELOAD=$(find /usr/lib/*/faketime/ -name libfaketime.so.1 | head -n1)"
    "FAKETIME_TIMESTAMP_FILE=$1" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1)
}

# new_version_window [PID]: the shown new-version window (of the program running as PID).
new_version_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Nová verze$' 2>/dev/null); do
    if [ -z "${1:-}" ] || [ "$(xprop -id "$w" _NET_WM_PID | awk '{print $3}')" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# close_new_version KEY [PID]: the new-version window the start of a program for a user of an
# older version shows (of the program running as PID) is focused and closed with KEY (Return: its
# OK; Escape); fails when it is still shown 5 s later.
close_new_version() {
  local win
  win=$(new_version_window "${2:-}") || return 1
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key "$1"
  wait_for "! xwininfo -id $win | grep -q IsViewable" 50
}
