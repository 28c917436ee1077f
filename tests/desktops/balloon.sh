#!/usr/bin/env bash
# balloon.sh DIR EXE NAME: only the balloon alarm, in the running desktop session of DIR: a run
# with the balloon style and the wall clock at 07:29:30, screenshots when the notification call
# goes out and 3, 11 and 20 s later (DIR/shots/NAME-*.png), the session bus's notification
# traffic, then SIGTERM. Written to DIR/NAME.txt.
here=$(cd "$(dirname "$0")" && pwd)
set -uo pipefail
DESK=$(cd "$1" && pwd)
# shellcheck source=/dev/null # written by the session's script at its start (desk_env)
source "$DESK/env"
out="$DESK/$3.txt"
: >"$out"
say() { echo "[$(date -u +%H:%M:%S.%N | cut -c1-12)] $*" | tee -a "$out"; }
count() { grep -c 'member=Notify$' "$DESK/monitor-raw.log"; }
before=$(count)
P=$(TIKOS_STYLE=balloon TIKOS_AT='@2026-12-15 07:29:30' "$here/tikos.sh" "$DESK" "$2" "$3" | tail -n1)
say "started $P, balloon style, wall clock 07:29:30"
for _ in $(seq 900); do [ "$(count)" != "$before" ] && break; sleep 0.1; done
say "Notify seen: $(( $(count) - before ))"
t=$(date +%s.%N)
for d in 0 3 11 20; do
  while awk -v t="$t" -v d="$d" -v n="$(date +%s.%N)" 'BEGIN{exit !(n < t + d + 0.5)}'; do sleep 0.1; done
  "$here/shot.sh" "$DESK" "$3-notify+${d}s" >/dev/null && say "screenshot shots/$3-notify+${d}s.png"
done
"$here/notices.sh" "$DESK" | tee -a "$out"
p=$P
for _ in 1 2 3; do c=$(pgrep -P "$p" | head -n1); [ -n "$c" ] && p=$c; done
kill -TERM "$p"
for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
say "ended"
