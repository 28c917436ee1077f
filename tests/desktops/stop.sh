#!/usr/bin/env bash
# stop.sh DIR: ends the desktop session of DIR (its script then ends everything it started) and
# waits for it.
set -euo pipefail
DESK=$(cd "$1" && pwd)
touch "$DESK/stop"
for _ in $(seq 120); do
  grep -q 'session ended' "$DESK/trial.log" && exit 0
  sleep 0.5
done
echo "the session in $DESK has not ended" >&2
exit 1
