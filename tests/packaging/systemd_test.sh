#!/usr/bin/env bash
# shellcheck disable=SC2016 # the commands handed to wait_for and the container are quoted whole on purpose
# The package under a real systemd: a minimal Debian 12 booted with systemd as PID 1 in
# systemd-nspawn (with its own dbus, polkitd and logind), into which the freshly built package is
# installed as a user installs it, `apt install ./tikos_*.deb`, on a root without the toolkit. It
# checks that the wake works right after the first installation, also when dpkg unpacks, runs the
# bus's trigger and configures in the order that can leave the bus without the helper's policy,
# and after the helper's user was removed by hand; that a hold from a user of an active seat0
# session is held within seconds by the helper running as its own user with CAP_WAKE_ALARM alone
# (no ambient capabilities left, no new privileges, a system-call filter); that polkit says no to a
# user without a session; the log line (facility authpriv); the idle end and `systemctl stop`;
# that the helper's user can create no file anywhere in the unit (and could outside it); and the
# login manager's inhibitor as Tikoš takes it, listed while it is held and gone once its
# descriptor is closed, by a stand-in client that asks exactly as the program does.
#
# Building the package and the first boot take many minutes and need root, debootstrap,
# systemd-container and Debian's mirror, so it runs only when asked: TIKOS_SYSTEMD_TEST=1. The
# package's build folder: TIKOS_PACKAGE_BUILD (by default <build>/package-test, as the lintian
# test's); the Debian root is kept in <that>/systemd-test/root (TIKOS_SYSTEMD_ROOT), and each run
# boots an overlay of it, so that a second run starts from the same clean root in seconds.
set -euo pipefail
if [ "${TIKOS_SYSTEMD_TEST:-}" != 1 ]; then
  echo "skipped: set TIKOS_SYSTEMD_TEST=1 to build the package and try it under a real systemd"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap, mounts, systemd-nspawn)"
for tool in debootstrap systemd-nspawn nsenter; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh)"
done
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
pkg_build=${TIKOS_PACKAGE_BUILD:-$build/package-test}
cache=${TIKOS_SYSTEMD_ROOT:-$pkg_build/systemd-test/root}
here=$(cd "$(dirname "$0")" && pwd)
# wait_for CMD TENTHS: CMD succeeds within TENTHS tenths of a second.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- The package -------------------------------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
mkdir -p "$pkg_build"
cmake -S "$src" -B "$pkg_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIKOS_BUILD_TESTS=OFF \
  "${launcher[@]}" >"$pkg_build/systemd-test-configure.log" 2>&1 ||
  fail "configure: $(tail -n 30 "$pkg_build/systemd-test-configure.log")"
rm -f "$pkg_build"/tikos_*.deb
nice cmake --build "$pkg_build" --target package >"$pkg_build/systemd-test-build.log" 2>&1 ||
  fail "the package build: $(tail -n 30 "$pkg_build/systemd-test-build.log")"
deb=$(ls "$pkg_build"/tikos_*.deb)
echo "package: $(basename "$deb")"

# --- The Debian root, made once ----------------------------------------------------------------
if [ ! -f "$cache.ready" ]; then
  # The mirror the machine's own apt uses (deb822 or one-line sources), not its security archive.
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
    2>/dev/null | awk '/^(URIs:|deb )/ { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/ && $i !~ /security/) { print $i; exit } }')
  [ -n "$mirror" ] || fail "no Debian mirror in the machine's apt sources"
  echo "making the Debian 12 root from $mirror (once)"
  rm -rf "$cache.new" "$cache"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase \
    --include=systemd-sysv,dbus,polkitd,libpam-systemd,adduser,procps,python3-dbus \
    bookworm "$cache.new" "$mirror" >"$cache.debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -n 20 "$cache.debootstrap.log")"
  cp /etc/resolv.conf "$cache.new/etc/resolv.conf"
  chroot "$cache.new" apt-get update -qq >>"$cache.debootstrap.log" 2>&1 ||
    fail "apt-get update in the root: $(tail -n 20 "$cache.debootstrap.log")"
  # Users of the test: one who logs in at the seat, one who has no session at all.
  chroot "$cache.new" useradd -m -s /bin/bash alice
  chroot "$cache.new" useradd -m -s /bin/bash bob
  mv "$cache.new" "$cache"
  touch "$cache.ready"
fi

# --- Booted: an overlay of the root, in cgroups of its own -------------------------------------
run="$(dirname "$cache")/run"
merged="$run/merged"
cgroup=tikos-systemd-test-$$
nspawn=""
ct_pid=""
cleanup() {
  set +e
  if [ -n "$ct_pid" ]; then
    nsenter -t "$ct_pid" -a systemctl poweroff --no-block >/dev/null 2>&1
  fi
  if [ -n "$nspawn" ]; then
    for _ in $(seq 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn" 2>/dev/null
    wait "$nspawn" 2>/dev/null
  fi
  mountpoint -q "$merged" && umount "$merged"
  rm -rf "$run"
  for h in unified systemd; do
    [ -d "/sys/fs/cgroup/$h/$cgroup" ] && find "/sys/fs/cgroup/$h/$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null
  done
}
trap cleanup EXIT
rm -rf "$run"
mkdir -p "$run/upper" "$run/work" "$merged"
mount -t overlay overlay -o "lowerdir=$cache,upperdir=$run/upper,workdir=$run/work" "$merged"
# The packages apt fetches are kept for the next run.
mkdir -p "$cache.archives/partial"
cp "$deb" "$here/../e2e/wake_client.py" "$merged/root/"
cat >"$merged/root/inhibit_client.py" <<'PY'
#!/usr/bin/python3
"""Takes the login manager's inhibitor as Tikoš does (the same what, who, why and mode), prints
"held", keeps its descriptor HOLD seconds, closes it and prints "released", and stays STAY more
seconds on the bus: inhibit_client.py WHY HOLD STAY."""
import os
import sys
import time

import dbus

bus = dbus.SystemBus()
login = dbus.Interface(bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1"),
                       "org.freedesktop.login1.Manager")
fd = login.Inhibit("sleep:handle-lid-switch:idle", "Tikoš", sys.argv[1], "block").take()
print("held", flush=True)
time.sleep(float(sys.argv[2]))
os.close(fd)
print("released", flush=True)
time.sleep(float(sys.argv[3]))
PY
chmod 0755 "$merged/root" "$merged/root/wake_client.py" "$merged/root/inhibit_client.py"
for h in unified systemd; do
  [ -d "/sys/fs/cgroup/$h" ] && mkdir -p "/sys/fs/cgroup/$h/$cgroup"
done
(
  for h in unified systemd; do
    [ -d "/sys/fs/cgroup/$h/$cgroup" ] && echo "$BASHPID" >"/sys/fs/cgroup/$h/$cgroup/cgroup.procs"
  done
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 exec systemd-nspawn -D "$merged" -b --register=no --keep-unit \
    --console=read-only --resolv-conf=copy-host --capability=CAP_WAKE_ALARM \
    --bind="$cache.archives:/var/cache/apt/archives"
) >"$run/console.log" 2>&1 &
nspawn=$!
wait_for '[ -n "$(ps -o pid= --ppid "$nspawn")" ]' 300 || fail "systemd-nspawn started nothing: $(tail "$run/console.log")"
ct_pid=$(ps -o pid= --ppid "$nspawn" | head -n 1 | tr -d ' ')
# ct CMD...: CMD as root in the container, with a clean environment.
ct() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root nsenter -t "$ct_pid" -a "$@"
}
# at_seat USER CMD: CMD in a login of USER at seat0, an active local session.
at_seat() {
  ct systemd-run --quiet --pipe --wait -E XDG_SEAT=seat0 -E XDG_SESSION_TYPE=tty \
    -E XDG_SESSION_CLASS=user su -l "$1" -c "$2"
}
# no_session USER CMD: CMD as USER with no login at all.
no_session() {
  ct setpriv --reuid="$1" --regid="$1" --init-groups env HOME=/ sh -c "$2"
}
wait_for '[ "$(ct systemctl is-system-running)" = running ] || [ "$(ct systemctl is-system-running)" = degraded ]' 1200 ||
  fail "the container did not boot: $(ct systemctl is-system-running 2>&1); $(tail "$run/console.log")"
echo "booted: $(ct systemctl is-system-running) ($(ct sh -c 'readlink /proc/1/exe'), $(ct dpkg-query -W -f='${Version}' systemd))"
qt=$(ct dpkg-query -W -f='${Package}\n' | grep -E '^libqt6' || true)
[ -z "$qt" ] || fail "the root already has the toolkit: $qt"

# helper_pid: the helper's process in the container, or nothing.
helper_pid() {
  local pid
  pid=$(ct systemctl show -p MainPID --value tikos-probuzeni.service)
  [ "$pid" != 0 ] && echo "$pid"
}
# hold_within LIMIT WHAT: a hold from alice at the seat is held within LIMIT seconds.
hold_within() {
  local out answer seconds
  out=$(at_seat alice "/root/wake_client.py timed hold 3600" 2>&1) || fail "$2: the hold: $out"
  read -r answer seconds <<<"$out"
  [ "$answer" = ok ] || [ "$answer" = "cz.tikos.Wake.Error.Ended,then,ok" ] || fail "$2: the hold was answered '$out'"
  awk -v s="$seconds" -v l="$1" 'BEGIN {exit !(s < l)}' || fail "$2: held only after $seconds s"
  echo "$2: a hold from a user at seat0 held in $seconds s"
}
# no_unknown_user SINCE WHAT: the bus never dropped the policy for an unknown user since then.
no_unknown_user() {
  local lines
  lines=$(ct journalctl -q -u dbus.service --since "@$1" | grep -i 'unknown username "tikos-probuzeni"' || true)
  [ -z "$lines" ] || fail "$2: the bus dropped the helper's policy: $lines"
}

# --- The first installation, as a user makes it -----------------------------------------------
since=$(ct date +%s)
ct sh -c 'cd /root && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./tikos_*.deb' \
  >"$run/apt.log" 2>&1 || fail "apt install: $(tail -n 30 "$run/apt.log")"
echo "apt install ./$(basename "$deb"): $(grep -E 'newly installed' "$run/apt.log")"
ct getent passwd tikos-probuzeni >/dev/null || fail "no user tikos-probuzeni after the installation"
hold_within 5 "right after apt install"
no_unknown_user "$since" "apt install"

# --- The order that broke it: unpacked, the bus's trigger, then configured, the user gone -------
# remove_user: the helper's user removed by hand, once no helper runs as it.
remove_user() {
  wait_for '! ct pgrep -u tikos-probuzeni' 150 || fail "a helper still runs: $(ct pgrep -a -u tikos-probuzeni)"
  ct userdel tikos-probuzeni || fail "could not remove the helper's user"
}
ct apt-get purge -y -q tikos >"$run/purge.log" 2>&1 || fail "purge: $(tail "$run/purge.log")"
remove_user
! ct getent passwd tikos-probuzeni >/dev/null || fail "the user is still there"
since=$(ct date +%s)
ct sh -c 'dpkg --unpack /root/tikos_*.deb && dpkg --triggers-only -a && dpkg --configure -a' \
  >"$run/dpkg.log" 2>&1 || fail "dpkg: $(tail -n 30 "$run/dpkg.log")"
hold_within 5 "dpkg --unpack, --triggers-only -a, --configure -a, the user made anew"
no_unknown_user "$since" "dpkg --unpack, --triggers-only, --configure"
# An upgrade (the same version again) after the user was removed by hand.
remove_user
since=$(ct date +%s)
ct sh -c 'dpkg -i /root/tikos_*.deb' >"$run/dpkg-i.log" 2>&1 || fail "dpkg -i: $(tail -n 30 "$run/dpkg-i.log")"
hold_within 5 "an upgrade after the user was removed by hand"
no_unknown_user "$since" "the upgrade"

# --- The helper as the unit runs it -----------------------------------------------------------
uid=$(ct id -u tikos-probuzeni)
gid=$(ct id -g tikos-probuzeni)
at_seat alice "/root/wake_client.py hold-and-leave 3600 20" >"$run/holder.log" 2>&1 &
holder=$!
wait_for 'grep -q forged "$run/holder.log"' 100 || fail "the staying hold: $(cat "$run/holder.log")"
grep -qx ok "$run/holder.log" || fail "the staying hold was refused: $(cat "$run/holder.log")"
hpid=$(helper_pid) || fail "no helper runs while a wake is held"
status=$(ct cat "/proc/$hpid/status" | sed 's/[[:space:]]*$//')
# systemd gives it its own group as its one supplementary group too.
groups=$(grep '^Groups:' <<<"$status")
[ "$groups" = "Groups:" ] || [ "$groups" = "Groups:	$gid" ] || fail "the helper's groups: $groups"
for line in "Uid:	$uid	$uid	$uid	$uid" "Gid:	$gid	$gid	$gid	$gid" \
  "CapInh:	0000000000000000" "CapPrm:	0000000800000000" "CapEff:	0000000800000000" \
  "CapBnd:	0000000800000000" "CapAmb:	0000000000000000" "NoNewPrivs:	1" "Seccomp:	2"; do
  grep -qxF "$line" <<<"$status" ||
    fail "the helper's '$line' differs: $(grep -E '^(Uid|Gid|Groups|Cap|NoNewPrivs|Seccomp)' <<<"$status" | tr '\n' ' ')"
done
echo "the helper (uid $uid, tikos-probuzeni):"
grep -E '^(Uid|Gid|Groups|Cap...|NoNewPrivs|Seccomp|Seccomp_filters):' <<<"$status" | sed 's/^/  /'
# It holds one timer on CLOCK_REALTIME_ALARM (clock 8).
timers=$(ct sh -c "grep -l '^clockid: 8' /proc/$hpid/fdinfo/* 2>/dev/null | wc -l")
[ "$timers" = 1 ] || fail "the helper holds $timers alarm-clock timers"
# The log: the answer to alice's hold, under facility authpriv (10).
log=$(ct journalctl -q -t tikos-probuzeni -o verbose --since "@$since" | grep -E '^\s+(SYSLOG_FACILITY|MESSAGE)=' || true)
grep -qE 'MESSAGE=.*Hold moment [0-9]+: held' <<<"$log" || fail "no log line of the hold: $log"
if ! grep -q 'SYSLOG_FACILITY=10' <<<"$log" || grep -qE 'SYSLOG_FACILITY=([0-9]|1[1-9])$' <<<"$log"; then
  fail "the log lines are not all of facility authpriv: $log"
fi
echo "the log: $(ct journalctl -q -t tikos-probuzeni --since "@$since" -o cat | grep -m1 -E 'Hold moment [0-9]+: held') (facility authpriv)"

# Nothing writable for the helper's user in the unit's mounts; outside them, the same probe finds
# what the unit closes (the probe works).
probe='for d in / /run /run/lock /run/dbus /run/systemd /tmp /var/tmp /dev /dev/shm /dev/mqueue /nonexistent /var/lib /etc; do
  if touch "$d/.tikos-probe" 2>/dev/null; then echo "$d"; rm -f "$d/.tikos-probe"; fi
done
find / \( -path /proc -o -path /sys \) -prune -o -type d -writable -print 2>/dev/null
true'
inside=$(ct nsenter -t "$hpid" -m --setuid "$uid" --setgid "$gid" -- /bin/sh -c "$probe" | sort -u)
outside=$(ct setpriv --reuid="$uid" --regid="$gid" --clear-groups /bin/sh -c "$probe" | sort -u)
echo "writable for tikos-probuzeni outside the unit: $(tr '\n' ' ' <<<"$outside")"
for d in /run/lock /var/tmp /dev/shm /dev/mqueue /tmp; do
  grep -qx "$d" <<<"$outside" || fail "the probe does not find $d writable outside the unit: $outside"
done
[ -z "$inside" ] || fail "writable for the helper's user in the unit: $(tr '\n' ' ' <<<"$inside")"
echo "writable for tikos-probuzeni in the unit: nothing"
security=$(ct systemd-analyze security tikos-probuzeni.service 2>&1 | grep 'Overall exposure' || true)
echo "systemd-analyze security (running): ${security#→ }"

# The idle end: about three seconds after its last caller left.
wait "$holder" || true
left=$(date +%s.%N)
wait_for '[ -z "$(helper_pid)" ]' 150 || fail "the helper did not end after its caller left"
idle=$(awk -v a="$left" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
[ "$(ct systemctl show -p Result --value tikos-probuzeni.service)" = success ] ||
  fail "the idle end: $(ct systemctl show -p Result,ExecMainStatus tikos-probuzeni.service | tr '\n' ' ')"
echo "idle end: ended $idle s after its caller left, result success"

# systemctl stop while it holds a wake: at once, with success.
at_seat alice "/root/wake_client.py hold-and-leave 3600 30" >"$run/holder.log" 2>&1 &
holder=$!
wait_for 'grep -q forged "$run/holder.log"' 100 || fail "the hold before the stop: $(cat "$run/holder.log")"
stopped=$(ct date +%s)
start=$(date +%s.%N)
ct systemctl stop tikos-probuzeni.service || fail "systemctl stop failed"
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
awk -v t="$took" 'BEGIN {exit !(t < 3)}' || fail "systemctl stop took $took s"
result=$(ct systemctl show -p Result --value tikos-probuzeni.service)
# Ended by itself on SIGTERM, with status 0: systemd says only that it was deactivated (a process
# killed by the signal, or one ending with another status, would be told as such).
journal=$(ct journalctl -q -u tikos-probuzeni.service --since "@$stopped" -o cat)
if ! { [ "$result" = success ] && grep -q 'Deactivated successfully' <<<"$journal" &&
  ! grep -qE 'code=|status=' <<<"$journal"; }; then
  fail "after systemctl stop: $result: $journal"
fi
echo "systemctl stop: $took s, result $result, $(grep -m1 'Deactivated successfully' <<<"$journal")"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

# polkit: no for a user with no session.
out=$(no_session bob "/root/wake_client.py timed hold 3600")
[ "${out%% *}" = cz.tikos.Wake.Error.Denied ] || fail "a user without a session was answered '$out'"
echo "a user without a session: ${out%% *}"

# --- The login manager's inhibitor, as Tikoš takes it ------------------------------------------
listed() { ct systemd-inhibit --list --no-pager 2>&1; }
at_seat alice "/root/inhibit_client.py 'Buzení v 07:30' 6 4" >"$run/inhibit.log" 2>&1 &
inhibitor=$!
wait_for 'grep -q held "$run/inhibit.log"' 100 || fail "the inhibitor was not taken: $(cat "$run/inhibit.log")"
list=$(listed)
entry=$(grep 'Tikoš' <<<"$list" || true)
# logind lists what is inhibited in an order of its own ("sleep:idle:handle-lid-switch").
what=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[a-z-]+(:[a-z-]+)+$/) print $i }' <<<"$entry" | tr ':' '\n' | sort | tr '\n' ' ')
if ! { grep -q 'Buzení v 07:30' <<<"$entry" && [ "$what" = "handle-lid-switch idle sleep " ] &&
  grep -qw block <<<"$entry"; }; then
  fail "systemd-inhibit --list while held: $list"
fi
echo "held: $(tr -s ' ' <<<"$entry")"
wait_for 'grep -q released "$run/inhibit.log"' 100 || fail "the inhibitor's client: $(cat "$run/inhibit.log")"
sleep 0.5
list=$(listed)
! grep -q 'Tikoš' <<<"$list" || fail "still listed after its descriptor was closed: $list"
kill -0 "$inhibitor" 2>/dev/null || fail "the client ended before the list was read"
echo "released (descriptor closed, the client still running): not listed"
wait "$inhibitor" || true
echo PASS
