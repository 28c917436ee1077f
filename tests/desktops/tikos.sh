#!/usr/bin/env bash
# tikos.sh DIR EXE [NAME]: starts a Tikoš into the running desktop session of DIR, as a new user
# would meet it, with a home of its own (DIR/tikos-NAME). Its pid goes to DIR/tikos.pids, its
# output to DIR/tikos-NAME/log.
#   TIKOS_AT='@2026-12-15 07:29:00'  the wall clock to start from (libfaketime; timers stay real)
#   TIKOS_STYLE=new|full|balloon      no settings at all (default), or the alarm 7:30 remembered
#                                     with the full-screen or the balloon alert
set -euo pipefail
DESK=$(cd "$1" && pwd)
exe=$(realpath "$2")
name=${3:-$(date -u +%H%M%S)}
# shellcheck source=/dev/null # written by the session's script at its start (desk_env)
source "$DESK/env"
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/../e2e/common.sh"
run="$DESK/tikos-$name"
mkdir -p "$run/home/.config" "$run/home/.local/share"
mkdir -m 700 "$run/runtime"
if [ "${TIKOS_STYLE:-new}" != new ]; then
  full=1
  [ "$TIKOS_STYLE" = balloon ] && full=0
  # An older version's settings: the start then shows the new-version window, not an update check.
  write_alarm_settings "$run/home/.local/share/Tikoš/registry.reg" "$full"
fi
cmd=(env HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share"
  XDG_RUNTIME_DIR="$run/runtime" DESK_SESSION="$DESK")
if [ -n "${TIKOS_AT:-}" ]; then
  set_clock_file "$run/clock" "$TIKOS_AT"
  clock_env "$run/clock"
  cmd+=("${CLOCK_ENV[@]}")
fi
cmd+=("$exe")
if [ -n "${DESK_USER:-}" ]; then
  # sway's session belongs to a throw-away user: Tikoš runs as that user, in that user's session.
  chown -R "$DESK_USER" "$run"
  cmd=(runuser -u "$DESK_USER" -- env XDG_SESSION_TYPE="$XDG_SESSION_TYPE" WAYLAND_DISPLAY="$WAYLAND_DISPLAY"
    DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "${cmd[@]}")
fi
"${cmd[@]}" >"$run/log" 2>&1 &
pid=$!
echo "$pid $name" >>"$DESK/tikos.pids"
echo "[$(date -u +%H:%M:%S)] started Tikoš $name (pid $pid): $exe ${TIKOS_AT:+at $TIKOS_AT} style ${TIKOS_STYLE:-new}" |
  tee -a "$DESK/trial.log"
echo "$pid"
