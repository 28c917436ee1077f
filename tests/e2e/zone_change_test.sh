#!/usr/bin/env bash
# A new time zone under the running program, as a traveller's laptop gets one: in a mount
# namespace of the test's own, /etc/localtime is a file the test rewrites from Prague's rules to
# Tokyo's. The face shows Tokyo's time within moments, and an alarm set for Tokyo's next minute
# rings then. Needs root (the tests run as root) for the namespace.
if [ -z "${TIKOS_ZONE_NS:-}" ]; then
  exec unshare -m env TIKOS_ZONE_NS=1 bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
unset TZ
zone="$E2E_TMP/localtime"
cp /usr/share/zoneinfo/Europe/Prague "$zone"
mount --bind "$zone" /etc/localtime || fail "cannot mount a zone file over /etc/localtime"
[ "$(date +%Z)" = CET ] || [ "$(date +%Z)" = CEST ] || fail "the mounted zone is not Prague's: $(date)"

start_display
# No system bus: the file's watch alone tells.
no_system_bus

start_tikos "$exe"
# The alarm at Tokyo's next minute, or the one after when this one is nearly gone.
[ "$(date +%S)" -lt 40 ] || sleep $((62 - 10#$(date +%S)))
alarm=$(TZ=Asia/Tokyo date -d '+1 minute' +%H:%M)
focus_window "$TIKOS_WIN"
xdotool key "${alarm:0:1}" "${alarm:1:1}" Tab "${alarm:3:1}" "${alarm:4:1}"
sleep 1

# Rewritten in place, as a file mounted over the name must be.
changed=$(date +%s.%N)
tokyo_then=$(TZ=Asia/Tokyo date +%H%M)
cat /usr/share/zoneinfo/Asia/Tokyo >"$zone"
wait_for "grep -q 'new zone' '$E2E_TMP/tikos.log'" 100 || fail "the new zone was not noticed"
face=$(grep -o 'new zone: the face shows [0-9]*' "$E2E_TMP/tikos.log" | tail -n1 | awk '{print $NF}')
tokyo=$(TZ=Asia/Tokyo date +%H%M)
[ "${face:0:4}" = "$tokyo_then" ] || [ "${face:0:4}" = "$tokyo" ] ||
  fail "the face shows $face after the change, not Tokyo's $tokyo"
echo "the face followed the new zone $(seconds_since "$changed") s after the file was rewritten: $face"

wait_for "grep -q 'rings for $alarm' '$E2E_TMP/tikos.log'" 1300 || fail "the alarm $alarm (Tokyo) did not ring"
expect_alert 50
! grep -q 'missed' "$E2E_TMP/tikos.log" || fail "told as missed: $(grep missed "$E2E_TMP/tikos.log")"
grep "rings for" "$E2E_TMP/tikos.log"
stop_tikos
