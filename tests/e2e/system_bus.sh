# shellcheck shell=bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# A private system bus for the wake helper's tests (sourced after lib.sh): the machine's rules in
# short and the package's bus policy, the helper of this build started by the bus itself (as root,
# without systemd, so that it drops to its system user), a stand-in polkit authority, and a system
# log of its own that the helper writes to.
#
#   start_system_bus BUILD_DIR   starts it all; DBUS_SYSTEM_BUS_ADDRESS points at it
#   polkit_answer WHAT           what the stand-in answers from now on (see polkit_standin.py)
#   as_user USER CMD...          runs CMD as another user of the machine, on this bus
#   helper_pid, helper_wakes PID, expect_wake MOMENT, expect_no_wake WHY

SB_HELPER_USER=tikos-probuzeni
SB_DIR="$E2E_TMP/system-bus"
SB_ANSWER="$SB_DIR/polkit.answer"
SB_POLKIT_LOG="$SB_DIR/polkit.log"
SB_BUS_LOG="$E2E_TMP/system-bus.log"
SB_SYSLOG="$SB_DIR/syslog.log"

start_system_bus() {
  local build=$1 here=$E2E_DIR
  local services="$build/packaging/test-system-services"
  [ -f "$services/cz.tikos.Wake.service" ] || fail "no activation file in $services"
  # The helper's system user, as the package makes it: the helper will not run as root.
  if ! getent passwd "$SB_HELPER_USER" >/dev/null; then
    useradd --system --user-group --home-dir /nonexistent --no-create-home \
      --shell /usr/sbin/nologin "$SB_HELPER_USER" || fail "could not make the user $SB_HELPER_USER"
    echo "note: made the system user $SB_HELPER_USER" >&2
  fi
  # Other users of the machine reach the bus's socket.
  chmod 711 "$E2E_TMP"
  mkdir -m 755 "$SB_DIR"
  cat >"$SB_DIR/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$SB_DIR/socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <!-- As polkit's own policy: anyone may ask it. -->
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>$here/../../packaging/cz.tikos.Wake.conf</include>
</busconfig>
CONF
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$SB_DIR/socket"

  # The system log: a datagram socket in place of /dev/log, in a mount namespace of the bus's own
  # (the helper, started by the bus, inherits it), with the few devices a program needs.
  "$E2E_PYTHON" -c '
import os, socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o666)
s.settimeout(1)
end = time.monotonic() + 280
with open(sys.argv[2], "ab", buffering=0) as out:
    while time.monotonic() < end:
        try:
            out.write(s.recv(65536).rstrip(b"\n") + b"\n")
        except socket.timeout:
            pass
' "$SB_DIR/log.sock" "$SB_SYSLOG" &
  E2E_PIDS+=($!)
  wait_for "[ -S '$SB_DIR/log.sock' ]" 50 || fail "the system log stand-in did not start"
  local dev="$SB_DIR/dev" f
  mkdir "$dev"
  # The helper is started by this bus and inherits its environment: its sanitizers report here,
  # and keep little freed memory aside, so that its size is its own.
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4 timeout 290 unshare --mount --propagation private sh -c '
    dev=$1; shift
    mount -t tmpfs -o mode=755 tmpfs "$dev"
    for f in null zero random urandom full tty; do touch "$dev/$f"; mount --bind "/dev/$f" "$dev/$f"; done
    touch "$dev/log"; mount --bind "$1" "$dev/log"; shift
    mount --rbind "$dev" /dev
    exec "$@"' sh "$dev" "$SB_DIR/log.sock" \
    dbus-daemon --config-file="$SB_DIR/system.conf" --nofork --nopidfile >"$SB_BUS_LOG" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "[ -S '$SB_DIR/socket' ]" 50 || fail "the system bus did not start: $(cat "$SB_BUS_LOG")"

  echo yes >"$SB_ANSWER"
  "$E2E_PYTHON" "$here/polkit_standin.py" "$SB_ANSWER" "$SB_POLKIT_LOG" 280 >"$SB_DIR/polkit.out" 2>&1 &
  SB_POLKIT_PID=$!
  E2E_PIDS+=("$SB_POLKIT_PID")
  wait_for "grep -q ready '$SB_POLKIT_LOG'" 100 || fail "the polkit stand-in did not start: $(cat "$SB_DIR/polkit.out")"
}

polkit_answer() { echo "$*" >"$SB_ANSWER"; }

as_user() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env HOME=/nonexistent "$@"
}

# The helper's process, while it runs; empty when it has ended.
helper_pid() {
  dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:cz.tikos.Wake 2>/dev/null | awk '{print $2}' || true
}
# The moments (seconds since the epoch) of the helper's timers on CLOCK_REALTIME_ALARM (clock 8),
# read from its descriptors' fdinfo, one a line.
helper_wakes() {
  local pid=$1 f now
  now=$(date +%s)
  for f in /proc/"$pid"/fdinfo/*; do
    awk -v now="$now" '/^clockid:/ {c=$2} /^it_value:/ {gsub(/[(),]/, " "); s=$2; n=$3}
      END {if (c == 8 && (s > 0 || n > 0)) print now + s + (n > 500000000 ? 1 : 0)}' "$f" 2>/dev/null || true
  done
}
HELPER=""
# expect_wake MOMENT: the helper holds exactly one alarm-clock timer, at MOMENT (within 2 s).
expect_wake() {
  local want=$1 got=""
  for _ in $(seq 100); do
    HELPER=$(helper_pid)
    if [ -n "$HELPER" ]; then
      got=$(helper_wakes "$HELPER" | tr '\n' ' ')
      read -ra wakes <<<"$got"
      if [ ${#wakes[@]} -eq 1 ] && [ $((wakes[0] - want)) -ge -2 ] && [ $((wakes[0] - want)) -le 2 ]; then return 0; fi
    fi
    sleep 0.1
  done
  fail "the helper (pid '${HELPER}') holds '${got}', expected one wake at $want ($(date -d "@$want" +%T)); $(tail -5 "$SB_BUS_LOG")"
}
# expect_no_wake WHY: the helper holds no timer, and ends within a few seconds.
expect_no_wake() {
  local pid
  for _ in $(seq 100); do
    pid=$(helper_pid)
    [ -z "$pid" ] || [ -z "$(helper_wakes "$pid")" ] && break
    sleep 0.1
  done
  pid=$(helper_pid)
  [ -z "$pid" ] || [ -z "$(helper_wakes "$pid")" ] || fail "the helper still holds $(helper_wakes "$pid"): $1"
  wait_for '[ -z "$(helper_pid)" ]' 100 || fail "the helper holds nothing and did not end: $1"
}
# The helper's sanitizers said nothing.
expect_sanitizers_quiet() {
  if grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error' "$SB_BUS_LOG"; then
    fail "the helper's sanitizers reported"
  fi
}
# expect_helper_confined PID HOW: the helper runs as its system user and group, with CAP_WAKE_ALARM
# (bit 35) as its only capability, bounding set included, and no new privileges.
expect_helper_confined() {
  local pid=$1 status uid gid line
  status=$(sed "s/[[:space:]]*\$//" "/proc/$pid/status") || fail "no helper process $pid"
  uid=$(id -u "$SB_HELPER_USER")
  gid=$(id -g "$SB_HELPER_USER")
  for line in "Uid:	$uid	$uid	$uid	$uid" "Gid:	$gid	$gid	$gid	$gid" "Groups:" \
              "CapInh:	0000000000000000" "CapPrm:	0000000800000000" "CapEff:	0000000800000000" \
              "CapBnd:	0000000800000000" "CapAmb:	0000000000000000" "NoNewPrivs:	1"; do
    grep -qxF "$line" <<<"$status" ||
      fail "the helper's '$line' differs: $(grep -E '^(Uid|Gid|Groups|Cap|NoNewPrivs)' <<<"$status" | tr '\n' ' ')"
  done
  echo "the helper (pid $pid), $2:"
  grep -E '^(Uid|Gid|Groups|Cap...|NoNewPrivs):' <<<"$status" | sed 's/^/  /'
}
