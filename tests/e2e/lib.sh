# shellcheck shell=bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# The variables set here (TIKOS_WIN, WIN, the places...) are read by the scripts that source it.
# shellcheck disable=SC2034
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
# shellcheck source=tests/e2e/common.sh
source "$E2E_DIR/common.sh"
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
# track_pid PID [NAME]: a process ended with the test.
track_pid() { E2E_PIDS+=("$1"); }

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

# store_alarm_settings FULLSCREEN: the key tree of a user who ran an older Tikoš, alarm 7:30 (see
# write_alarm_settings).
store_alarm_settings() { write_alarm_settings "$XDG_DATA_HOME/Tikoš/registry.reg" "$1"; }

# No system bus: its address leads nowhere, so that the machine's own is never used.
no_system_bus() { export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_TMP/no-system-bus"; }

# start_display [notray|bare|tray] [WxH]: Xvfb (1280x1024 unless told) with icewm, whose task
# bar has a tray unless told otherwise; bare: no window manager.
start_display() {
  start_xvfb "$E2E_TMP" "${2:-}"
  [ "${1:-}" = bare ] || start_wm "${1:-}"
}

# wm_up PID: a window manager runs as PID and has said so on the root window.
wm_up() { kill -0 "$1" 2>/dev/null && wm_running; }

# start_wm [notray]: (re)starts icewm and sets WM_PID; with its tray up unless told otherwise
# (without a tray its task bar stays).
start_wm() {
  mkdir -p "$E2E_TMP/icewm-notray"
  echo TaskBarEnableSystemTray=0 >"$E2E_TMP/icewm-notray/preferences"
  if [ "${1:-}" = notray ]; then
    start_window_manager icewm env ICEWM_PRIVCFG="$E2E_TMP/icewm-notray" icewm
    sleep 1
    [ "$(tray_owner)" = 0 ] || fail "the window manager has a tray after all"
  else
    WM_READY=tray_up start_window_manager icewm icewm
  fi
  WM_PID=$DAEMON_PID
  sleep 1
}

# start_window_manager NAME COMMAND...: a window manager, as start_daemon starts it, up within
# 20 s and, when WM_READY names a command (its tray is up, say), that command succeeding 10 s
# later; sets DAEMON_PID. One that is not is told on stderr with what it printed, and started
# again, at most three times: a test is about the program, not about one slow start of a window
# manager.
start_window_manager() {
  local name=$1 ready=${WM_READY:-true} try
  shift
  for try in 1 2 3; do
    start_daemon "$name" "$@"
    if wait_for "wm_up $DAEMON_PID" 200 && wait_for "$ready" 100; then
      return 0
    fi
    {
      echo "note: $name (start $try) is not up, or not ready ($ready) after 30 s;" \
        "running: $(kill -0 "$DAEMON_PID" 2>/dev/null && echo yes || echo no);" \
        "tray owner: '$(tray_owner 2>&1)'; load: $(cut -d' ' -f1-3 /proc/loadavg)"
      sed "s/^/  $name: /" "$E2E_TMP/$name.log" | head -n 20
      ps -eo pid,stat,etime,comm --sort=-pcpu | head -n 8 | sed 's/^/  ps: /'
    } >&2
    kill "$DAEMON_PID" 2>/dev/null || true
    wait_for "! kill -0 $DAEMON_PID" 50 || kill -9 "$DAEMON_PID" 2>/dev/null || true
  done
  fail "$name did not start"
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
  start_message_bus "$E2E_TMP/session-bus.conf" session "$E2E_TMP/session.bus" \
    "${1:+<servicedir>$1</servicedir>}" timeout 290
  SESSION_BUS_PID=$BUS_PID
  export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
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

# A command the program runs under (a network namespace of its own, say); none unless a test
# sets it.
TIKOS_PREFIX=()

# launch_tikos EXE [TIME]: starts the program (under TIKOS_PREFIX), with its output in the test's
# log; with a TIME, on the test's wall clock set to it (see set_clock: "@..." runs from there, a
# time without "@" stands still until the test moves it). Sets TIKOS_PID.
launch_tikos() {
  if [ -n "${2:-}" ]; then
    set_clock "$2"
    run_on_clock "${TIKOS_PREFIX[@]}" "$1" >"$E2E_TMP/tikos.log" 2>&1 &
  else
    "${TIKOS_PREFIX[@]}" "$1" >"$E2E_TMP/tikos.log" 2>&1 &
  fi
  TIKOS_PID=$!
  E2E_PIDS+=("$TIKOS_PID")
}

# start_tikos EXE [TIME]: launch_tikos, then waits for the main window; sets TIKOS_PID and
# TIKOS_WIN.
start_tikos() {
  launch_tikos "$1" "${2:-}"
  await_main_window
}

# await_main_window [TENTHS] [WHAT]: waits up to TENTHS (20 s) for the main window of the program
# just started; sets TIKOS_WIN once it is shown, and SHOWN_AT (date +%s.%N) when it was seen.
await_main_window() {
  wait_for '[ -n "$(tikos_window NORMAL)" ]' "${1:-200}" || fail "${2:+$2: }the main window did not appear"
  SHOWN_AT=$(date +%s.%N)
  TIKOS_WIN=$(tikos_window NORMAL)
  sleep 0.5
}

# shown_window TITLE: the first shown window titled exactly TITLE (nothing when there is none).
shown_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }

# The window's title as the window manager and the task bar show it.
wm_name() {
  LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# The titles of the program's shown windows, quoted, for a failure message.
tikos_titles() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^tikos$' 2>/dev/null); do printf '"%s" ' "$(wm_name "$w")"; done
}

# expect_window TITLE [TENTHS] [WHAT]: waits up to TENTHS (10 s) for a shown window with exactly
# that title, as the window manager shows it too; sets WIN.
expect_window() {
  local shown
  wait_for "[ -n \"\$(shown_window '$1')\" ]" "${2:-100}" ||
    fail "${3:+$3: }no window titled \"$1\"; titles: $(tikos_titles)"
  WIN=$(shown_window "$1")
  shown=$(wm_name "$WIN")
  [ "$shown" = "$1" ] || fail "${3:+$3: }the window manager shows \"$shown\", not \"$1\""
}

# window_gone TITLE [TENTHS]: waits up to TENTHS (5 s) until no window titled TITLE is shown.
window_gone() { wait_for "[ -z \"\$(shown_window '$1')\" ]" "${2:-50}"; }

# tikos_window TYPE: the program's shown window titled "Tikoš" of that _NET_WM_WINDOW_TYPE: NORMAL
# is the main window, DIALOG a notice box, which has the same title.
tikos_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Tikoš$'); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q "_NET_WM_WINDOW_TYPE_$1" && { echo "$w"; return; }
  done
}

# close_new_version_window [KEY] [WHAT]: the new-version window that the start shows a user of an
# older version (store_alarm_settings) comes within 20 s and is closed with KEY (Return, its OK,
# unless told; Escape).
close_new_version_window() {
  expect_window 'Nová verze' 200 "${2:-}"
  close_new_version "${1:-Return}" || fail "${2:+$2: }the new-version window stays after ${1:-Return}"
}

# start_tikos_after_update EXE [TIME] [WHAT]: starts the program (on the test's clock set to TIME
# when one is given) for a user whose settings an older version saved (store_alarm_settings): the
# new-version window comes first and is closed with Enter. Sets TIKOS_PID and TIKOS_WIN.
start_tikos_after_update() {
  launch_tikos "$1" "${2:-}"
  close_new_version_window Return "${3:-}"
  await_main_window 200 "${3:-}"
}

# Closes the program as the session does and waits for it to end.
stop_tikos() {
  kill -TERM "$TIKOS_PID"
  wait_for "! kill -0 $TIKOS_PID" || fail "the program did not end after SIGTERM"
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

# above A B: window A is higher in the stacking order than window B.
above() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" \
    '{for (i = 5; i <= NF; i++) {if ($i == a) pa = i; if ($i == b) pb = i}} END {exit !(pa && pb && pa > pb)}'
}

# Whether the window is mapped and shown.
window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# What a failure message tells of a window: its state, whether it is viewable, the tray's owner.
window_report() {
  echo "state $(window_state "$1"), $(window_viewable "$1" && echo viewable || echo not viewable)," \
    "tray owner $(tray_owner 2>&1)"
}

# Places in the program's windows, in layout pixels (a window at scale 2 has them at twice the
# numbers), as the windows' fixed layouts put them. The main window's menu bar, whose height the
# style decides, is on top; the clock's area fills the bottom CLOCK_AREA_HEIGHT pixels below it: the
# face (its digits 54 x 81 from x 17, the separators 20 wide) and the alarm row under it.
CLOCK_AREA_HEIGHT=114
MENU_FIRST_ENTRY_BOX="0 0 70 18" # the menu bar's first entry, "Nastavení", from the window's top
MENU_SETTINGS_POINT="25 10"      # a point on "Nastavení"
MENU_ABOUT_POINT="90 10"         # a point on "O programu"
# Boxes "left top width height" from the clock area's top left:
FACE_SECONDS_BOX="327 4 54 81" # the face's last digit, the units of seconds
HOUR_FIELD_BOX="127 89 25 24"  # the hour field of the alarm row
COUNTDOWN_BOX="312 92 80 16"   # the time left to the alarm, at the row's right

# clock_area_top WINDOW [RATIO]: where the main window's clock area begins, in layout pixels.
clock_area_top() {
  local h
  h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  echo $((h / ${2:-1} - CLOCK_AREA_HEIGHT))
}

# in_clock_area WINDOW BOX [RATIO]: a box of the clock's area (above) in device pixels of the main
# window: "x y w h".
in_clock_area() {
  local top ratio=${3:-1} x y w h
  top=$(clock_area_top "$1" "$ratio")
  read -r x y w h <<<"$2"
  echo $((x * ratio)) $(((top + y) * ratio)) $((w * ratio)) $((h * ratio))
}

# The countdown label's box in the main window "x y w h".
countdown_box() { in_clock_area "$1" "$COUNTDOWN_BOX"; }

# open_from_menu WINDOW settings|about [RATIO]: a click on the main window's menu bar entry that
# opens the settings or the About window; waits for it and sets WIN.
open_from_menu() {
  local x y title=Nastavení point=$MENU_SETTINGS_POINT ratio=${3:-1}
  [ "$2" = about ] && title='O programu' point=$MENU_ABOUT_POINT
  read -r x y <<<"$point"
  click_in "$1" $((x * ratio)) $((y * ratio))
  expect_window "$title"
}

# click_setting WINDOW CONTROL: a click on the box of a check box or radio button of the settings
# window: full-screen ("Budit upozorněním přes celou obrazovku"), remember ("Pamatovat čas
# buzení"), wake ("Probudit počítač ze spánku"), ini ("do INI souboru"), registry ("do registru").
click_setting() {
  local y
  case $2 in
  full-screen) y=8 ;;
  remember) y=23 ;;
  wake) y=38 ;;
  ini) y=68 ;;
  registry) y=83 ;;
  *) fail "no control '$2' in the settings window" ;;
  esac
  click_in "$1" 12 "$y"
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

# start_bus NAME: a private message bus of its own (the session bus or the system bus of a test
# that watches what the program does on it); sets BUS_ADDRESS.
start_bus() {
  # Bounded like the test itself, so a test killed from outside leaves no bus behind.
  start_message_bus "$E2E_TMP/$1-bus.conf" session "$E2E_TMP/$1.bus" "" timeout 290
}

# start_bus_standins NAME ARGS...: a process of bus_standins.py with those arguments; sets
# STANDINS_PID.
start_bus_standins() {
  local name=$1
  shift
  "$E2E_PYTHON" "$E2E_DIR/bus_standins.py" --ready "$E2E_TMP/$name.ready" "$@" \
    >"$E2E_TMP/$name.log" 2>&1 &
  STANDINS_PID=$!
  E2E_PIDS+=("$STANDINS_PID")
  wait_for "[ -s '$E2E_TMP/$name.ready' ]" 100 || fail "the $name stand-in did not start: $(cat "$E2E_TMP/$name.log")"
}

# The test's wall clock, which it moves while the program runs: set_clock TIME writes it, either
# "@YYYY-MM-DD hh:mm:ss", running on from there from the moment it is written, or
# "YYYY-MM-DD hh:mm:ss", standing still there (see set_clock_file). A test that checks a moment
# keeps the clock still while it gets ready (a start, windows, checks take long on a busy machine)
# and sets it going a few seconds before the moment. launch_tikos EXE TIME starts the program on it.
E2E_CLOCK="$E2E_TMP/clock"
E2E_DAY=2026-12-15 # the day most tests' clocks show
set_clock() { set_clock_file "$E2E_CLOCK" "$1"; }
# run_on_clock COMMAND... &: the command on that clock, as a background job that becomes the
# command (its pid is $!).
run_on_clock() { on_clock_file "$E2E_CLOCK" "$@"; }

# ring [hh:mm:ss]: the test's clock set going two seconds before the alarm (7:30 unless told):
# the alarm comes within a few seconds.
ring() { set_clock "@$E2E_DAY ${1:-07:29:58}"; }

# expect_alert [TENTHS] [WHAT]: the full-screen alert is shown within TENTHS (10 s); sets ALERT_WIN.
expect_alert() {
  expect_window 'Upozornění' "${1:-100}" "${2:-}"
  ALERT_WIN=$WIN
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
  local win=$1 seconds=$2 x y w h start end now since shot last="" changes=0 longest=0
  read -r x y w h <<<"$(in_clock_area "$win" "$FACE_SECONDS_BOX")"
  start=$(date +%s.%N)
  since=$start
  end=$(awk -v s="$start" -v d="$seconds" 'BEGIN { printf "%.3f", s + d }')
  while now=$(date +%s.%N) && awk -v n="$now" -v e="$end" 'BEGIN { exit !(n < e) }'; do
    shot=$(window_region_hash "$win" "$x" "$y" "$w" "$h")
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
  track_pid $!
  disown $!
  wait_for "[ -S '$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock' ]" 100 ||
    fail "speech-dispatcher did not start: $(tail -n 5 "$E2E_TMP/speechd.log")"
  sed "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" /usr/bin/orca \
    >"$E2E_TMP/orca"
  grep -q 'buffering=1' "$E2E_TMP/orca" || fail "this Orca writes its debug log another way"
  timeout 290 "$E2E_PYTHON" "$E2E_TMP/orca" --replace --debug-file="$E2E_TMP/orca.debug" \
    >"$E2E_TMP/orca.log" 2>&1 &
  track_pid $!
  disown $!
  wait_for "grep -q 'SPEECH OUTPUT' '$E2E_TMP/orca.debug'" 300 ||
    fail "Orca did not start speaking: $(tail -n 20 "$E2E_TMP/orca.log")"
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus refuses the screen reader's switch"
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:ScreenReaderEnabled |
    grep -q 'boolean true'; then
    fail "the accessibility bus does not keep the screen reader's switch"
  fi
}

# What the screen reader has said so far, one utterance a line (the line breaks within one as
# spaces).
speech() {
  [ -f "$E2E_TMP/orca.debug" ] || return 0
  perl -0777 -ne "while (/SPEECH OUTPUT: '(.*?)' ?\\{'established/sg) { (\$u = \$1) =~ s/\\s*\\n\\s*/ /g; print \"\$u\\n\" }" \
    "$E2E_TMP/orca.debug"
}

# remember_wake_alarm FILE HOUR MINUTE: the per-user key tree of a Tikoš that remembers the alarm
# HOUR:MINUTE, alerts full screen and has the computer's wake chosen (an older version's last run,
# so the new-version window comes first).
remember_wake_alarm() {
  mkdir -p "$(dirname "$1")"
  printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš]' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\hlavní]' '"celá obrazovka"="1"' \
    '"pamatovat čas buzení"="1"' '"barva písma"="255"' '"poslední verze"="1511240"' \
    '"probudit počítač"="1"' '' \
    '[HKEY_CURRENT_USER\Software\Tikoš\čas buzení]' "\"hodiny\"=\"$2\"" "\"minuty\"=\"$3\"" '' >"$1"
}

# add_five_minutes_from_window_menu: "Přidat 5 minut", the first entry of the main window's
# context menu (the tray's menu where there is no tray).
add_five_minutes_from_window_menu() {
  xdotool mousemove --window "$TIKOS_WIN" 60 60 click 3
  wait_for "xdotool search --onlyvisible --classname '^tikos\$' | grep -qv '^$TIKOS_WIN\$'" 50 ||
    fail "no context menu on the window"
  sleep 0.3
  xdotool key Down Return
}
