#!/usr/bin/env bash
# The package's maintainer functions for the machine-wide key tree, run on a folder of their own
# as an older package left it open to every user: afterwards only root may write the folder and
# the file, whatever a user planted there was thrown away unread, and the removal leaves nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the maintainer scripts run as root"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/tikos"
reg="$dir/machine.reg"
key='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{0-1}_is1'
sed -e "s|@TIKOS_MACHINE_REGISTRY@|$reg|" -e 's|@TIKOS_UNINSTALL_ID@|0-1|' \
  -e 's|@TIKOS_REG_OWN_DIR@|yes|' -e 's|@TIKOS_PKG_DISPLAY_NAME@|Tikoš|' \
  -e 's|@TIKOS_VERSION_TEXT@|1511250|' -e 's|@TIKOS_PKG_PUBLISHER@|Autor|' \
  "$here/../../packaging/machine_registry.sh" >"$work/functions.sh"
# shellcheck source=/dev/null
. "$work/functions.sh"

fail() { echo "FAIL: $*"; exit 1; }
mode() { stat -c '%U:%G %a %F' "$1"; }

# The old layout, with what a user could leave in it: the file as a link to a secret of root's,
# a FIFO and a temporary file.
secret="$work/secret"
echo "root's secret" >"$secret"
chmod 0600 "$secret"
mkdir -p "$dir"
chmod 0777 "$dir"
ln -s "$secret" "$reg"
mkfifo "$dir/.machine.reg.fifo"
echo junk >"$dir/.machine.reg.tmp123"

timeout 20 bash -c ". '$work/functions.sh'; tikos_reg_add_entry" || fail "the installation did not finish"
[ "$(mode "$dir")" = "root:root 755 directory" ] || fail "folder: $(mode "$dir")"
[ "$(mode "$reg")" = "root:root 644 regular file" ] || fail "file: $(mode "$reg")"
grep -q "secret" "$reg" && fail "the linked file was copied into the tree"
[ "$(cat "$secret")" = "root's secret" ] || fail "the linked file was written"
[ "$(ls -A "$dir")" = "machine.reg" ] || fail "left in the folder: $(ls -A "$dir")"
grep -qF "[$key]" "$reg" || fail "no uninstall entry"
grep -q '"DisplayVersion"="1511250"' "$reg" || fail "no version"

# A second installation keeps other keys and makes the entry once.
printf '\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Jiný]\r\n"x"="1"\r\n' >>"$reg"
tikos_reg_add_entry
[ "$(grep -cF "[$key]" "$reg")" = 1 ] || fail "entry twice"
grep -q 'Jiný' "$reg" || fail "another key was lost"
[ "$(mode "$reg")" = "root:root 644 regular file" ] || fail "file after update: $(mode "$reg")"

# Removal takes the entry; the other key keeps the file, and without it everything goes.
tikos_reg_remove_entry
grep -qF "[$key]" "$reg" && fail "entry left after removal"
grep -q 'Jiný' "$reg" || fail "another key was lost at removal"
printf 'Windows Registry Editor Version 5.00\r\n' >"$reg"
tikos_reg_remove_entry
[ -e "$dir" ] && fail "folder left after removal"
echo "ok"
