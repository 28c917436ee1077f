#!/usr/bin/env bash
# What the package installs, checked on this build's installation into a folder of its own (the
# tree cpack packs): stripped programs whose debug information stays in the build and whose tikos
# still carries a good signature of its own bytes; the copyright, changelog and manual pages as
# Debian's tools make them; the software centres' metadata and both desktop entries valid; and the
# wake helper's unit, activation file, bus policy and polkit action naming the helper's one
# system user and capability, the unit hardened (systemd's own rating at most 1.0).
# The whole package under lintian: lintian_test.sh.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "the installation failed: $(cat "$work/install.log")"
verze=$(cat "$build/resources/VERZE")

for f in usr/bin/tikos usr/bin/tikos-aktualizace usr/libexec/tikos/tikos-probuzeni \
  usr/share/doc/tikos/copyright usr/share/doc/tikos/changelog.gz \
  usr/share/man/man1/tikos.1.gz usr/share/man/man1/tikos-aktualizace.1.gz \
  usr/share/man/man8/tikos-probuzeni.8.gz usr/share/metainfo/cz.tikos.tikos.metainfo.xml \
  usr/share/applications/tikos.desktop etc/xdg/autostart/tikos.desktop \
  usr/lib/systemd/system/tikos-probuzeni.service \
  usr/share/dbus-1/system-services/cz.tikos.Wake.service \
  usr/share/dbus-1/system.d/cz.tikos.Wake.conf usr/share/polkit-1/actions/cz.tikos.wake.policy; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done

# --- The programs: stripped, their debug information in the build under the name they carry ---
build_id() { readelf -n "$1" 2>/dev/null | awk '/Build ID/ {print $3}'; }
for f in usr/bin/tikos usr/bin/tikos-aktualizace usr/libexec/tikos/tikos-probuzeni; do
  name=$(basename "$f")
  sections=$(readelf -S -W "$root/$f")
  ! grep -qE '\.(debug_[a-z]+|symtab)\b' <<<"$sections" || fail "/$f is not stripped: $(grep -E 'debug|symtab' <<<"$sections")"
  link=$(readelf --string-dump=.gnu_debuglink "$root/$f" | awk '/\[/ {print $3; exit}')
  [ "$link" = "$name.debug" ] || fail "/$f names the debug file '$link'"
  debug="$build/packaging/debug/$name.debug"
  debug_sections=$(readelf -S -W "$debug" 2>/dev/null)
  grep -q '\.debug_info' <<<"$debug_sections" || fail "$debug holds no debug information"
  { [ -n "$(build_id "$root/$f")" ] && [ "$(build_id "$root/$f")" = "$(build_id "$debug")" ]; } ||
    fail "$debug is not the debug information of /$f"
done
# The packaged tikos is signed as it lies in the package, as the build of this version, and runs.
key=$(cat "$build/generated/update_key.h.hex")
signed=$("$build/tools/sign/tikos-sign" verify "$key" "$root/usr/bin/tikos") ||
  fail "the packaged tikos carries no good signature"
[ "$signed" = "$verze" ] || fail "the packaged tikos is signed as version '$signed', not $verze"
[ "$(tail -c 8 "$root/usr/bin/tikos")" = TIKOSIG2 ] || fail "the signature is not the last bytes"
# The signed content is the stripped program itself, not a program with the build's old trailer.
[ "$(head -c -88 "$root/usr/bin/tikos" | tail -c 8 | tr -d '\0')" != TIKOSIG2 ] || fail "the packaged tikos holds a second signature"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tikos" --version) || fail "the packaged tikos does not run"
[[ "$out" == "Tikoš $verze "* ]] || fail "the packaged tikos says: $out"

# --- Debian's texts -------------------------------------------------------------------------
for f in usr/share/doc/tikos/changelog.gz usr/share/man/man1/tikos.1.gz \
  usr/share/man/man1/tikos-aktualizace.1.gz usr/share/man/man8/tikos-probuzeni.8.gz; do
  gzip -t "$root/$f" || fail "/$f is not a gzip file"
  # No file name (flag 0x08) and no time (bytes 4-7) in the header, as gzip -n makes it.
  header=$(od -An -tx1 -N8 "$root/$f" | tr -d ' \n')
  { [ "${header:6:2}" = 00 ] && [ "${header:8:8}" = 00000000 ]; } || fail "/$f has a name or time in its header: $header"
done
for f in usr/share/man/man1/tikos.1.gz usr/share/man/man1/tikos-aktualizace.1.gz \
  usr/share/man/man8/tikos-probuzeni.8.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/$f" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "/$f: $warnings"
done
gzip -dc "$root/usr/share/doc/tikos/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$verze" ] || fail "the changelog is of version '$changelog_version', not $verze"
[ "$(head -n 1 "$root/usr/share/doc/tikos/copyright")" = \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
  fail "the copyright file is not in Debian's machine-readable form"

# --- Software centres and menus ----------------------------------------------------------------
metainfo="$root/usr/share/metainfo/cz.tikos.tikos.metainfo.xml"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
! grep -qE '^(E|W):' <<<"$out" || fail "appstreamcli: $out"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$root/usr/share/applications/$launchable" ] || fail "the metadata launches '$launchable', not installed"
for f in usr/share/applications/tikos.desktop etc/xdg/autostart/tikos.desktop; do
  { out=$(desktop-file-validate "$root/$f" 2>&1) && [ -z "$out" ]; } || fail "/$f: $out"
done

# --- The wake helper: one system user, one capability ---------------------------------------
unit="$root/usr/lib/systemd/system/tikos-probuzeni.service"
security=$(systemd-analyze security --offline=yes "$unit" 2>&1) || fail "systemd-analyze: $security"
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$security")
{ [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN {exit !(e <= 1.0)}'; } ||
  fail "the unit's exposure is '$exposure', above 1.0: $(grep '✗' <<<"$security")"
# Every line of the unit is one systemd knows (it passes over unknown or wrong ones with a word).
verify=$(systemd-analyze verify --man=no "$unit" 2>&1 || true)
! grep -E "tikos-probuzeni\.service:[0-9]+:" <<<"$verify" || fail "systemd does not take every line of the unit"
value() { sed -n "s/^$1=//p" "$2"; }
[ "$(value User "$unit")" = tikos-probuzeni ] || fail "the unit runs as '$(value User "$unit")'"
[ "$(value CapabilityBoundingSet "$unit")" = CAP_WAKE_ALARM ] || fail "the unit's bounding set"
[ "$(value AmbientCapabilities "$unit")" = CAP_WAKE_ALARM ] || fail "the unit's ambient capabilities"
[ "$(value ExecStart "$unit")" = /usr/libexec/tikos/tikos-probuzeni ] || fail "the unit starts '$(value ExecStart "$unit")'"
[ "$(value BusName "$unit")" = cz.tikos.Wake ] || fail "the unit waits for '$(value BusName "$unit")'"
# These two would take the capability away.
! grep -qE '^(ProtectClock|PrivateUsers)=yes' "$unit" || fail "the unit takes CAP_WAKE_ALARM away"
activation="$root/usr/share/dbus-1/system-services/cz.tikos.Wake.service"
[ "$(value SystemdService "$activation")" = tikos-probuzeni.service ] || fail "the activation file names no unit"
[ "$(value Exec "$activation")" = /usr/libexec/tikos/tikos-probuzeni ] || fail "the activation file starts '$(value Exec "$activation")'"
# Only the helper's user owns the name; polkit lets that user ask about its callers.
/usr/bin/python3 - "$root/usr/share/dbus-1/system.d/cz.tikos.Wake.conf" \
  "$root/usr/share/polkit-1/actions/cz.tikos.wake.policy" <<'PY' || fail "the bus policy or the polkit action"
import sys
import xml.etree.ElementTree as ET
owners = []
for policy in ET.parse(sys.argv[1]).getroot().iter("policy"):
    for allow in policy.iter("allow"):
        if "own" in allow.attrib or "own_prefix" in allow.attrib:
            owners.append(dict(policy.attrib))
assert owners == [{"user": "tikos-probuzeni"}], owners
action = ET.parse(sys.argv[2]).getroot().find("action[@id='cz.tikos.wake']")
notes = {a.get("key"): a.text for a in action.iter("annotate")}
assert notes.get("org.freedesktop.policykit.owner") == "unix-user:tikos-probuzeni", notes
PY
echo PASS
