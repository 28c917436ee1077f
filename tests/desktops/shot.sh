#!/usr/bin/env bash
# shot.sh DIR NAME: a screenshot of the whole screen of the session in DIR, as DIR/shots/NAME.png
# (grim on a Wayland session, ImageMagick's import on X).
set -euo pipefail
DESK=$(cd "$1" && pwd)
# shellcheck source=/dev/null # written by the session's script at its start (desk_env)
source "$DESK/env"
out="$DESK/shots/$2.png"
if [ "$DESK_KIND" = wayland ]; then
  runuser -u "$DESK_USER" -- env XDG_RUNTIME_DIR="$(cat "$DESK/user-runtime")" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
    grim "/tmp/$(basename "$out")"
  mv "/tmp/$(basename "$out")" "$out"
else
  import -window root "$out"
fi
echo "[$(date -u +%H:%M:%S)] screenshot $out" | tee -a "$DESK/trial.log"
