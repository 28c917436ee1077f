#!/usr/bin/env bash
# notices.sh DIR: the notification traffic the session's bus saw, readable: each Notify call with
# its application, summary, body, urgency, desktop entry and requested time, its answer, each
# NotificationClosed with its reason (1 expired, 2 dismissed, 3 closed by a call, 4 other), and
# each CloseNotification call, with UTC times.
set -euo pipefail
DESK=$(cd "$1" && pwd)
awk '
  function utc(t) { return strftime("%H:%M:%S", int(t), 1) sprintf(".%03d", (t - int(t)) * 1000) }
  /^(method call|signal|method return|error)/ {
    flush()
    match($0, /time=[0-9.]+/); t = substr($0, RSTART + 5, RLENGTH - 5)
    kind = ""; body = ""
    if ($0 ~ /member=Notify$/) kind = "Notify"
    else if ($0 ~ /member=NotificationClosed/) kind = "Closed"
    else if ($0 ~ /member=CloseNotification/) kind = "CloseCall"
    else if ($0 ~ /member=ActionInvoked/) kind = "Action"
    else if ($0 ~ /^method return/) { kind = "Return"; match($0, /reply_serial=[0-9]+/); rs = substr($0, RSTART + 13, RLENGTH - 13); if (!(rs in notifySerial)) kind = "" }
    if ($0 ~ /member=Notify$/) { match($0, /serial=[0-9]+/); notifySerial[substr($0, RSTART + 7, RLENGTH - 7)] = 1 }
    next
  }
  # A picture in the hints is told by its size alone.
  kind != "" && skipping { if ($0 ~ /^ *\]/) skipping = 0; next }
  kind != "" && /array of bytes \[/ { body = body " | (bytes)"; skipping = 1; next }
  kind != "" { gsub(/^ +/, ""); body = body " | " $0 }
  function flush() { if (kind != "") print utc(t), kind, body; kind = "" }
  END { flush() }
' "$DESK/monitor-raw.log"
