# Helpers for whole-program tests: a virtual display with a window manager that has a tray,
# a private home, and the program driven from outside with xdotool.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/tikos-e2e.XXXXXX)
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config" XDG_DATA_HOME="$E2E_TMP/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM
# No session bus unless a test starts its own, and a runtime folder of the test's own: it holds
# the lock that keeps a second Tikoš of the same user from starting.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_SESSION_TYPE
export XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The stand-ins use Debian's Python with its D-Bus modules, whatever python3 comes first.
E2E_PYTHON=/usr/bin/python3
E2E_PIDS=()

e2e_cleanup() {
  for p in "${E2E_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in "${E2E_PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# The program traces its window's way to the tray and back; a failure shows the end of it.
export QT_LOGGING_RULES="tikos.*.debug=true"
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$E2E_TMP/tikos.log" ]; then
    echo "--- the end of the program's log:" >&2
    tail -n 40 "$E2E_TMP/tikos.log" >&2
  fi
  exit 1
}

# store_alarm_settings FULLSCREEN: the key tree of a user who ran an older Tikoš: the alarm 7:30
# remembered, red alert text, full-screen (1) or balloon (0) style. The older version makes the
# start show the new-version window instead of running an update check.
store_alarm_settings() {
  local reg="$XDG_DATA_HOME/Tikoš/registry.reg"
  mkdir -p "$(dirname "$reg")"
  printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš]' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\hlavní]' "\"celá obrazovka\"=\"$1\"" \
    '"pamatovat čas buzení"="1"' '"barva písma"="255"' '"poslední verze"="1511240"' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\čas buzení]' '"hodiny"="7"' '"minuty"="30"' '' >"$reg"
}

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
  local cmd=$1 tries=${2:-100}
  for _ in $(seq "$tries"); do eval "$cmd" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# start_display [notray|bare]: Xvfb with icewm, whose task bar has a tray unless told otherwise;
# bare: no window manager.
start_display() {
  # Xvfb picks a free display number itself: tests of several builds may start at once. Without
  # -noreset it resets when its last client leaves (xdpyinfo below), and a client that connects
  # during the reset is refused: a window manager started then is gone before the test begins.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$E2E_TMP/display" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for "[ -s '$E2E_TMP/display' ]" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$E2E_TMP/display")"
  wait_for "xdpyinfo" || fail "Xvfb does not answer"
  [ "${1:-}" = bare ] || start_wm "${1:-}"
}

# wm_up PID: a window manager runs as PID and has said so on the root window. (Without the
# property xprop says "no such atom on any window", which is why the window's id is looked for.)
wm_up() {
  kill -0 "$1" 2>/dev/null && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'
}

# start_wm [notray]: (re)starts icewm and sets WM_PID. Without a tray its task bar stays.
# A window manager whose tray has not come up after 20 s is told on stderr with what it printed,
# and started once more: a test is about the program, not about one slow start of icewm.
start_wm() {
  local try
  mkdir -p "$E2E_TMP/icewm-notray"
  echo TaskBarEnableSystemTray=0 >"$E2E_TMP/icewm-notray/preferences"
  for try in 1 2 3; do
    if [ "${1:-}" = notray ]; then
      ICEWM_PRIVCFG="$E2E_TMP/icewm-notray" icewm >"$E2E_TMP/icewm.$try.log" 2>&1 &
    else
      icewm >"$E2E_TMP/icewm.$try.log" 2>&1 &
    fi
    WM_PID=$!
    E2E_PIDS+=("$WM_PID")
    if [ "${1:-}" = notray ] && wait_for "wm_up $WM_PID" 200; then
      sleep 1
      [ "$(tray_owner)" = 0 ] || fail "the window manager has a tray after all"
      break
    fi
    if [ "${1:-}" != notray ] && wait_for "wm_up $WM_PID" 200 && wait_for tray_up 100; then
      break
    fi
    {
      echo "note: icewm (start $try) is not up${1:+ ($1)}, or has no tray after 20 s;" \
        "running: $(kill -0 "$WM_PID" 2>/dev/null && echo yes || echo no);" \
        "tray owner: '$(tray_owner 2>&1)'; load: $(cut -d' ' -f1-3 /proc/loadavg)"
      sed 's/^/  icewm: /' "$E2E_TMP/icewm.$try.log" | head -n 20
      ps -eo pid,stat,etime,comm --sort=-pcpu | head -n 8 | sed 's/^/  ps: /'
    } >&2
    [ "$try" -lt 3 ] || fail "icewm did not come up"
    kill "$WM_PID" 2>/dev/null || true
    wait_for "! kill -0 $WM_PID" 50 || kill -9 "$WM_PID" 2>/dev/null || true
  done
  sleep 1
}

# Ends the window manager and its tray.
stop_wm() {
  kill "$WM_PID" 2>/dev/null || echo "note: the window manager had already ended" >&2
  wait_for "! kill -0 $WM_PID" 50 || kill -9 "$WM_PID"
  wait_for '[ "$(tray_owner)" = 0 ]' 50 || fail "the tray outlived its window manager"
}

# The owner of the X display's tray selection, 0 when there is no XEmbed tray.
tray_owner() { "$E2E_PYTHON" "$E2E_DIR/desktop_stub.py" tray-owner; }
# A tray owns the selection (a failed look, which prints nothing, is no tray).
tray_up() {
  local owner
  owner=$(tray_owner 2>/dev/null) || return 1
  [ -n "$owner" ] && [ "$owner" != 0 ]
}

# start_session_bus [SERVICEDIR]: a private session bus with nothing on it but what the test starts
# (and, with SERVICEDIR, the services described there, started when called); it ends with the
# test, and its process id is SESSION_BUS_PID.
start_session_bus() {
  rm -f "$E2E_TMP/bus.address"
  cat >"$E2E_TMP/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$E2E_TMP</listen>
  ${1:+<servicedir>$1</servicedir>}
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$E2E_TMP/bus.conf" --nofork --print-address=3 3>"$E2E_TMP/bus.address" &
  SESSION_BUS_PID=$!
  E2E_PIDS+=("$SESSION_BUS_PID")
  wait_for "[ -s '$E2E_TMP/bus.address' ]" 100 || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
}

# start_stub watcher|notifications: a stand-in desktop service on the test's bus (see
# desktop_stub.py); it logs to $E2E_TMP/KIND.log, and its process id is STUB_PID.
start_stub() {
  "$E2E_PYTHON" "$E2E_DIR/desktop_stub.py" "$1" "$E2E_TMP/$1.log" 240 &
  STUB_PID=$!
  E2E_PIDS+=("$STUB_PID")
  wait_for "grep -q ready '$E2E_TMP/$1.log'" 100 || fail "the stand-in $1 did not start"
}

# sni tooltip|menu|activate|click LABEL: the stand-in host acting on the program's icon.
sni() { "$E2E_PYTHON" "$E2E_DIR/desktop_stub.py" "$@"; }

# The ICCCM state of a top-level window: Normal, Iconic, or Withdrawn (also when it has none).
window_state() {
  local s
  s=$(xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}')
  echo "${s:-Withdrawn}"
}

# launch_tikos EXE [TIME]: starts the program, with its output in the test's log; with a TIME, on
# the test's wall clock set to it (see set_clock: "@..." runs from there, a time without "@" stands
# still until the test moves it). Sets TIKOS_PID.
launch_tikos() {
  if [ -n "${2:-}" ]; then
    set_clock "$2"
    run_on_clock "$1" >"$E2E_TMP/tikos.log" 2>&1 &
  else
    "$1" >"$E2E_TMP/tikos.log" 2>&1 &
  fi
  TIKOS_PID=$!
}

# start_tikos EXE [faketime time]: starts the program, sets TIKOS_PID and TIKOS_WIN.
start_tikos() {
  launch_tikos "$1" "${2:-}"
  await_main_window "$TIKOS_PID"
}

# await_main_window PID: the program just started as PID; sets TIKOS_PID and, once its main window
# is shown, TIKOS_WIN.
await_main_window() {
  TIKOS_PID=$1
  E2E_PIDS+=("$TIKOS_PID")
  wait_for "xdotool search --onlyvisible --name '^Tikoš\$'" 200 || fail "the main window did not appear"
  TIKOS_WIN=$(xdotool search --onlyvisible --name '^Tikoš$' | head -n1)
  sleep 0.5
}

# expect_window TITLE: waits up to 10 s for a shown window of that title; sets WIN.
expect_window() {
  wait_for "xdotool search --onlyvisible --name '^$1\$'" 100 || fail "no window '$1'"
  WIN=$(xdotool search --onlyvisible --name "^$1\$" | head -n1)
}

# tikos_window TYPE: the program's shown window titled "Tikoš" of that _NET_WM_WINDOW_TYPE: NORMAL
# is the main window, DIALOG a notice box, which has the same title.
tikos_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Tikoš$'); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q "_NET_WM_WINDOW_TYPE_$1" && { echo "$w"; return; }
  done
}

# start_tikos_after_update EXE [TIME]: starts the program (on a wall clock running from TIME when
# one is given) for a user whose settings an older version saved (store_alarm_settings): the
# new-version window comes first and is closed with Enter. Sets TIKOS_PID and TIKOS_WIN.
start_tikos_after_update() {
  launch_tikos "$1" "${2:-}"
  E2E_PIDS+=("$TIKOS_PID")
  wait_for "xdotool search --onlyvisible --name '^Nová verze\$'" 200 || fail "the new-version window did not appear"
  focus_window "$(xdotool search --onlyvisible --name '^Nová verze$' | head -n1)"
  xdotool key Return
  wait_for '[ -n "$(tikos_window NORMAL)" ]' 200 || fail "the main window did not appear"
  TIKOS_WIN=$(tikos_window NORMAL)
  sleep 0.5
}

# Closes the program as the session does and waits for it to end.
stop_tikos() {
  kill -TERM "$TIKOS_PID"
  for _ in $(seq 100); do kill -0 "$TIKOS_PID" 2>/dev/null || return 0; sleep 0.1; done
  fail "the program did not end after SIGTERM"
}

# click_in WINDOW X Y: a left click at a point of the window's client area.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Gives a window the keyboard focus; keys then go through XTEST as a person types them.
focus_window() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  sleep 0.3
}

# The INI file as UTF-8 text.
ini_text() { iconv -f CP1250 -t UTF-8 "$1" | tr -d '\r'; }

# Where a window lies on the screen, in device pixels: "x y width height". (Not xwininfo's
# -geometry line, which counts in the window's resize steps where it has any.)
window_box() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# Whether the window is mapped and shown.
window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# What a failure message tells of a window: its state, whether it is viewable, the tray's owner.
window_report() {
  echo "state $(window_state "$1"), $(window_viewable "$1" && echo viewable || echo not viewable)," \
    "tray owner $(tray_owner 2>&1)"
}

# The countdown label's box in the main window "x y w h": it sits in the clock's area, the bottom
# 114 pixels of the window, below the menu bar.
countdown_box() {
  local h
  h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  echo 312 $((h - 114 + 92)) 80 16
}

# window_region_hash WINDOW X Y W H: a digest of the pixels shown there.
window_region_hash() {
  import -window "$1" -crop "${4}x${5}+${2}+${3}" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# window_region_colours WINDOW X Y W H: how many colours the region shows (1 when it is blank).
window_region_colours() {
  import -window "$1" -crop "${4}x${5}+${2}+${3}" +repage -format %k info: 2>/dev/null
}

# The program's tray icon: its small window (WM_CLASS instance "tikos") embedded with _XEMBED_INFO.
# Qt puts _XEMBED_INFO on its top-level windows too, so the size tells the icon apart.
tray_icon_window() {
  local w size
  for w in $(xdotool search --onlyvisible --classname '^tikos$' 2>/dev/null); do
    xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '=' || continue
    size=$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print (w <= 64 && h <= 64)}')
    if [ "$size" = 1 ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# faketime preloads its library ahead of a sanitizer build's runtime; the runtime works all the
# same but refuses to start unless told not to check the order.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# start_bus NAME: a private message bus of its own; sets BUS_ADDRESS.
start_bus() {
  local socket="$E2E_TMP/$1.bus"
  # Bounded like the test itself, so a test killed from outside leaves no bus behind.
  timeout 290 dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for "[ -S '$socket' ]" 50 || fail "the $1 bus did not start"
  BUS_ADDRESS="unix:path=$socket"
}

# start_bus_standins NAME ARGS...: a process of bus_standins.py with those arguments; sets
# STANDINS_PID.
start_bus_standins() {
  local name=$1
  shift
  # Debian's own interpreter, which the python3-dbus and python3-gi packages serve.
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/bus_standins.py" --ready "$E2E_TMP/$name.ready" "$@" \
    >"$E2E_TMP/$name.log" 2>&1 &
  STANDINS_PID=$!
  E2E_PIDS+=("$STANDINS_PID")
  wait_for "[ -s '$E2E_TMP/$name.ready' ]" 100 || fail "the $name stand-in did not start: $(cat "$E2E_TMP/$name.log")"
}

# A wall clock the test moves while the program runs: set_clock TIME writes it, either
# "@YYYY-MM-DD hh:mm:ss", running on from there from the moment it is written, or
# "YYYY-MM-DD hh:mm:ss", standing still there. A test that checks a moment keeps the clock still
# while it gets ready (a start, windows, checks take long on a busy machine) and sets it going
# a few seconds before the moment. start_tikos_on_clock EXE starts the program on it.
E2E_CLOCK="$E2E_TMP/clock"
# The program reads the file at every look at the clock: it is replaced whole, never seen empty.
set_clock() { echo "$1" >"$E2E_CLOCK.new" && mv -f "$E2E_CLOCK.new" "$E2E_CLOCK"; }
# run_on_clock COMMAND... &: the command on that clock, as a background job that becomes the
# command (its pid is $!). Its timers keep the real clock, which never stands still (libfaketime
# would otherwise stop them with the wall clock).
run_on_clock() {
  local lib
  lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n1)
  exec env LD_PRELOAD="$lib" FAKETIME_TIMESTAMP_FILE="$E2E_CLOCK" FAKETIME_NO_CACHE=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}
start_tikos_on_clock() {
  run_on_clock "$1" >"$E2E_TMP/tikos.log" 2>&1 &
  await_main_window $!
}

# A private sound server with one null output "out", reached through PULSE_SERVER.
start_sound_server() {
  local dir="$E2E_TMP/pulse"
  mkdir -p "$dir"
  export PULSE_SERVER="unix:$dir/native" PULSE_RUNTIME_PATH="$dir"
  timeout 290 pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
    -L "module-null-sink sink_name=out" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    --log-target=file:"$dir/server.log" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for "pactl list short sinks | grep -q out" 100 || fail "the sound server did not start"
}

# The output's state as "muted loudest-channel": "yes 3277".
output_state() {
  pactl list sinks | awk '/^[ \t]*Mute:/ {m=$2} /^[ \t]*Volume:/ && !v {v=$3} END {print m, v}'
}

# watch_ticks WINDOW SECONDS: watches the units of seconds on the clock face for SECONDS and prints
# "CHANGES LONGEST": how often the digit changed and the longest time, in seconds, that it stood
# still (counting the watch's start and end as changes).
watch_ticks() {
  local win=$1 seconds=$2 h start end now since shot last="" changes=0 longest=0
  h=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
  start=$(date +%s.%N)
  since=$start
  end=$(awk -v s="$start" -v d="$seconds" 'BEGIN { printf "%.3f", s + d }')
  while now=$(date +%s.%N) && awk -v n="$now" -v e="$end" 'BEGIN { exit !(n < e) }'; do
    shot=$(window_region_hash "$win" 327 $((h - 110)) 54 81)
    if [ -n "$last" ] && [ "$shot" != "$last" ]; then
      changes=$((changes + 1))
      longest=$(awk -v a="$since" -v b="$now" -v l="$longest" 'BEGIN { g = b - a; printf "%.2f", (g > l ? g : l) }')
      since=$now
    fi
    last=$shot
    sleep 0.05
  done
  longest=$(awk -v a="$since" -v b="$now" -v l="$longest" 'BEGIN { g = b - a; printf "%.2f", (g > l ? g : l) }')
  echo "$changes $longest"
}

# seconds_since START: the time since START (from date +%s.%N), in seconds.
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }

# Whether a name has an owner on the test's session bus.
bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# start_daemon NAME COMMAND...: a desktop program of the test's own, logging to $E2E_TMP/NAME.log;
# it is ended with the test. Sets DAEMON_PID.
start_daemon() {
  local name=$1
  shift
  timeout 290 "$@" >"$E2E_TMP/$name.log" 2>&1 &
  DAEMON_PID=$!
  E2E_PIDS+=("$DAEMON_PID")
}

# start_window_manager NAME COMMAND...: a desktop's own window manager, as start_daemon starts it,
# up within 20 s. One that is gone at once (a display that refused it) is told on stderr and
# started again, at most three times.
start_window_manager() {
  local name=$1 try
  shift
  for try in 1 2 3; do
    start_daemon "$name" "$@"
    wait_for "wm_up $DAEMON_PID" 200 && return 0
    echo "note: $name (start $try) is not up: $(head -c 500 "$E2E_TMP/$name.log")" >&2
    kill "$DAEMON_PID" 2>/dev/null || true
  done
  fail "$name did not start"
}

# wait_bus_name NAME WHAT: waits up to 20 s for NAME on the session bus.
wait_bus_name() {
  wait_for "bus_name_owned '$1'" 200 || fail "$2 did not come up: no $1 on the bus"
}

# watch_notices: every Notify call and NotificationClosed signal on the test's bus, as dbus-monitor
# prints them, in $E2E_TMP/notices.monitor.
watch_notices() {
  timeout 290 dbus-monitor --session "interface='org.freedesktop.Notifications'" \
    >"$E2E_TMP/notices.monitor" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "grep -q NameAcquired '$E2E_TMP/notices.monitor'" 50 || sleep 1
}

# use_czech_locale: the program and its peers speak Czech, from a locale of the test's own (the
# machine need not have generated one).
use_czech_locale() {
  mkdir -p "$E2E_TMP/locale"
  localedef -i cs_CZ -f UTF-8 "$E2E_TMP/locale/cs_CZ.UTF-8" >/dev/null 2>&1 ||
    [ -d "$E2E_TMP/locale/cs_CZ.UTF-8" ] || fail "no Czech locale could be made"
  export LOCPATH="$E2E_TMP/locale" LANG=cs_CZ.UTF-8 LANGUAGE=cs
  unset LC_ALL
}

# start_screen_reader: Orca on the test's session bus and sound server, speaking through a
# speech-dispatcher of the test's own. The session bus must be able to start the accessibility
# bus (a copy of org.a11y.Bus.service in its service folder), and GSETTINGS_BACKEND=memory must
# have been exported before the bus started: without dconf the accessibility bus then keeps the
# desktop's switch that tells programs a screen reader runs. What Orca says is in its debug log,
# read by `speech`; Orca 43 never flushes that log, so a copy of it runs that writes it line by line.
start_screen_reader() {
  mkdir -p "$XDG_RUNTIME_DIR/speech-dispatcher"
  timeout 290 speech-dispatcher -s -t 0 -c unix_socket \
    -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" >"$E2E_TMP/speechd.log" 2>&1 &
  # Both end by signal at the test's end (speech-dispatcher by an abort): no word of it.
  E2E_PIDS+=($!)
  disown $!
  wait_for "[ -S '$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock' ]" 100 ||
    fail "speech-dispatcher did not start: $(tail -n 5 "$E2E_TMP/speechd.log")"
  sed "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" /usr/bin/orca \
    >"$E2E_TMP/orca"
  grep -q 'buffering=1' "$E2E_TMP/orca" || fail "this Orca writes its debug log another way"
  timeout 290 "$E2E_PYTHON" "$E2E_TMP/orca" --replace --debug-file="$E2E_TMP/orca.debug" \
    >"$E2E_TMP/orca.log" 2>&1 &
  E2E_PIDS+=($!)
  disown $!
  wait_for "grep -q 'SPEECH OUTPUT' '$E2E_TMP/orca.debug'" 300 ||
    fail "Orca did not start speaking: $(tail -n 20 "$E2E_TMP/orca.log")"
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
    variant:boolean:true >/dev/null &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:ScreenReaderEnabled |
    grep -q 'boolean true' || fail "the accessibility bus does not keep the screen reader's switch"
}

# What the screen reader has said so far, one utterance a line (the line breaks within one as
# spaces).
speech() {
  [ -f "$E2E_TMP/orca.debug" ] || return 0
  perl -0777 -ne "while (/SPEECH OUTPUT: '(.*?)' ?\\{'established/sg) { (\$u = \$1) =~ s/\\s*\\n\\s*/ /g; print \"\$u\\n\" }" \
    "$E2E_TMP/orca.debug"
}
