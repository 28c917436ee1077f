# Shared parts of the desktop trial scripts: a folder for one session (its display, its own
# session and system buses, logs and screenshots), Tikoš started into it, and the tear-down.
# Sourced by the scripts of this folder; see README.md.
# shellcheck shell=bash
set -euo pipefail

DESK_PIDS=()

desk_log() { echo "[$(date -u +%H:%M:%S)] $*" | tee -a "$DESK/trial.log" >&2; }
desk_fail() {
  desk_log "FAILED: $*"
  exit 1
}

# The steps shared with the whole-program tests: wait_for, start_xvfb, start_message_bus, the
# clock, the stored settings, the new-version window. They call these two:
fail() { desk_fail "$@"; }
track_pid() {
  DESK_PIDS+=("$1")
  echo "$1 $2" >>"$DESK/pids"
}
# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.sh"

# desk_init DIR: the session's folder; everything the session writes stays in it.
desk_init() {
  DESK=$(mkdir -p "$1" && cd "$1" && pwd)
  mkdir -p "$DESK/shots" "$DESK/home/.config" "$DESK/home/.local/share" "$DESK/home/.cache"
  mkdir -m 700 "$DESK/run"
  : >"$DESK/trial.log"
  : >"$DESK/pids"
  export HOME="$DESK/home" XDG_CONFIG_HOME="$DESK/home/.config"
  export XDG_DATA_HOME="$DESK/home/.local/share" XDG_CACHE_HOME="$DESK/home/.cache"
  export XDG_RUNTIME_DIR="$DESK/run"
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS WAYLAND_DISPLAY XDG_SESSION_TYPE
  unset QT_QPA_PLATFORM XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER
  trap desk_teardown EXIT
  trap 'exit 130' INT TERM
}

# desk_spawn NAME COMMAND...: a part of the desktop, in the background, logged to NAME.log.
desk_spawn() {
  local name=$1
  shift
  "$@" >>"$DESK/$name.log" 2>&1 &
  DESK_PIDS+=($!)
  echo "$! $name" >>"$DESK/pids"
  desk_log "started $name (pid $!): $*"
}

# desk_xvfb [WxH]: a virtual display of its own; exports DISPLAY.
desk_xvfb() {
  start_xvfb "$DESK" "${1:-}"
  desk_log "Xvfb on $DISPLAY"
}

# desk_bus session|system [activate]: a private bus of that kind, never the machine's own;
# exports DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS. With "activate" the session bus
# starts the services installed in /usr/share/dbus-1/services on demand, as a desktop's bus does.
desk_bus() {
  local kind=$1 dirs=""
  [ "${2:-}" = activate ] && dirs="<standard_session_servicedirs/>"
  # A session of another user (sway's) runs its bus as that user: DESK_AS is the command prefix.
  start_message_bus "$DESK/$kind-bus.conf" "$kind" "$DESK/$kind.bus" "$dirs" ${DESK_AS:+"$DESK_AS"}
  desk_log "started the $kind bus (pid $BUS_PID)"
  if [ "$kind" = session ]; then
    export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
  else
    export DBUS_SYSTEM_BUS_ADDRESS=$BUS_ADDRESS
  fi
}

# desk_monitor: every notification call and signal, and the tray's own traffic, on the session
# bus, each line with its time.
desk_monitor() {
  desk_spawn monitor-raw dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" \
    "interface='org.freedesktop.Notifications'" \
    "interface='org.kde.StatusNotifierWatcher'" \
    "interface='org.kde.StatusNotifierItem'"
  # The raw monitor's own times are seconds since the epoch: notify.log is the readable form.
}

# desk_name_owned NAME: whether a name has an owner on the session bus.
desk_name_owned() {
  dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q true
}

# desk_env: what a shell needs to reach this session by hand (source DIR/env).
desk_env() {
  {
    echo "export DISPLAY='${DISPLAY:-}' DBUS_SESSION_BUS_ADDRESS='${DBUS_SESSION_BUS_ADDRESS:-}'"
    echo "export DBUS_SYSTEM_BUS_ADDRESS='${DBUS_SYSTEM_BUS_ADDRESS:-}' WAYLAND_DISPLAY='${WAYLAND_DISPLAY:-}'"
    echo "export XDG_SESSION_TYPE='${XDG_SESSION_TYPE:-}' XDG_CURRENT_DESKTOP='${XDG_CURRENT_DESKTOP:-}'"
    echo "export DESK='$DESK' DESK_KIND='${DESK_KIND:-x11}' DESK_USER='${DESK_USER:-}'"
  } >"$DESK/env"
}

# desk_hold: keeps the session up until DIR/stop appears (stop.sh) or DESK_HOLD seconds pass.
desk_hold() {
  desk_env
  desk_log "session up; by hand: source $DESK/env; tikos.sh/shot.sh/stop.sh $DESK"
  local until=$(($(date +%s) + ${DESK_HOLD:-1800}))
  while [ ! -e "$DESK/stop" ] && [ "$(date +%s)" -lt "$until" ]; do sleep 1; done
  desk_log "stopping the session"
}

# Ends what this session started (the Tikoš runs started by tikos.sh included), newest first, and
# then whatever is left of them by pid.
desk_teardown() {
  local pids=() p
  set +e
  if [ -s "$DESK/tikos.pids" ]; then
    while read -r p _; do pids+=("$p"); done <"$DESK/tikos.pids"
  fi
  for ((i = ${#DESK_PIDS[@]} - 1; i >= 0; i--)); do pids+=("${DESK_PIDS[$i]}"); done
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 2
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null; done
  # Children a part left behind (a shell's helpers, an activated service) carry the session's
  # bus or display in their environment: find them by it, never by name.
  grep -lzx "DESK_SESSION=$DESK" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | while read -r p; do
    [ "$p" = $$ ] || kill -KILL "$p" 2>/dev/null
  done
  desk_log "session ended"
}

# Every process of the session carries this mark, so that the tear-down finds what they started.
desk_mark() { export DESK_SESSION="$DESK"; }
