#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# The package's maintainer scripts for the machine-wide key tree, run as dpkg runs them (sh with
# set -e) on a folder of their own as an older package left it open to every user: each script
# ends well whatever a user planted there (links, FIFOs, folders, one of them under the file's
# name), afterwards only root may write the folder and the file, what was planted is gone without
# being read or followed, and the removal leaves nothing.
# The wake helper's user is made before the unpacking (preinst) and again at the configuration,
# which then has the running bus read its policy again.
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
# The scripts as the package carries them.
for script in preinst postinst prerm postrm; do
  awk -v functions="$work/functions.sh" -v user="$here/../../packaging/wake_user.sh" '
    $0 == "@TIKOS_REG_FUNCTIONS@" { while ((getline line < functions) > 0) print line; next }
    $0 == "@TIKOS_WAKE_USER_FUNCTIONS@" { while ((getline line < user) > 0) print line; next }
    { print }' "$here/../../packaging/$script.in" >"$work/$script"
done
# shellcheck source=/dev/null
. "$work/functions.sh"
# The installation also makes the wake helper's system user and asks the running bus to read its
# configuration again: here both requests are only written down, so that the test leaves the
# machine's users and bus as they were. The bus does not answer: that stops nothing.
mkdir "$work/bin"
printf '#!/bin/sh\n[ "$1" = passwd ] && [ "$2" = tikos-probuzeni ] && exit 2\nexec /usr/bin/getent "$@"\n' \
  >"$work/bin/getent"
printf '#!/bin/sh\necho "adduser $*" >>"%s"\n' "$work/calls.log" >"$work/bin/adduser"
printf '#!/bin/sh\necho "dbus-send $*" >>"%s"\nexit 1\n' "$work/calls.log" >"$work/bin/dbus-send"
chmod +x "$work/bin/getent" "$work/bin/adduser" "$work/bin/dbus-send"
export PATH="$work/bin:$PATH"

fail() { echo "FAIL: $*"; exit 1; }
mode() { stat -c '%U:%G %a %F' "$1"; }
user=65534 # nobody

# What the user's entries could reach: a file and a folder of root's.
secret="$work/secret"
echo "root's secret" >"$secret"
chmod 0600 "$secret"
secret_dir="$work/secret.d"
mkdir "$secret_dir"
echo "root's too" >"$secret_dir/keep"
secrets_intact() {
  [ "$(cat "$secret")" = "root's secret" ] && [ "$(cat "$secret_dir/keep")" = "root's too" ] &&
    [ "$(stat -c '%U %a' "$secret" "$secret_dir")" = "root 600
root 755" ]
}

# The old open folder with a user's folders in it: one under the file's name, with a link out
# and a folder of its own inside, and a hidden one; beside them a link to a folder of root's.
plant_folders() {
  mkdir -p "$dir/machine.reg/inner" "$dir/.cache/a/b"
  ln -s "$secret" "$dir/machine.reg/link"
  ln -s "$secret_dir" "$dir/machine.reg/inner/dirlink"
  echo junk >"$dir/.cache/a/b/file"
  ln -s "$secret_dir" "$dir/to-root"
  chown -hR "$user:$user" "$dir"
  chmod -R 0777 "$dir"
}

# Each script that meets the folders ends well and leaves only what it made.
#   script and argument | the folder afterwards
while read -r script arg left; do
  rm -rf "$dir"
  plant_folders
  out=$(timeout 20 sh "$work/$script" "$arg" 2>&1) || fail "$script $arg failed: $out"
  secrets_intact || fail "$script $arg: root's file or folder was changed"
  if [ "$left" = none ]; then
    [ ! -e "$dir" ] || fail "$script $arg left: $(ls -A "$dir")"
  else
    [ "$(mode "$dir")" = "root:root 755 directory" ] || fail "$script $arg: folder $(mode "$dir")"
    [ "$(ls -A "$dir")" = "$left" ] || fail "$script $arg left: $(ls -A "$dir")"
    [ "$(mode "$reg")" = "root:root 644 regular file" ] || fail "$script $arg: file $(mode "$reg")"
    grep -qF "[$key]" "$reg" || fail "$script $arg: no uninstall entry"
  fi
done <<'CASES'
postinst configure machine.reg
prerm remove none
postrm remove none
postrm purge none
postrm abort-install none
CASES
rm -rf "$dir"
make_user="adduser --system --group --quiet --home /nonexistent --no-create-home --shell /usr/sbin/nologin tikos-probuzeni"
reload="dbus-send --system --print-reply --type=method_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ReloadConfig"
# The user first, then the bus reads the policy that names it.
[ "$(cat "$work/calls.log")" = "$make_user
$reload" ] || fail "the configuration asked for: $(cat "$work/calls.log")"
# Before the unpacking, as the first installation and an upgrade (the user may have been removed
# by hand) find the machine: the user is made then already, nothing else is done.
for arg in install upgrade; do
  rm -f "$work/calls.log"
  out=$(timeout 20 sh "$work/preinst" "$arg" 1511240 2>&1) || fail "preinst $arg failed: $out"
  [ "$(cat "$work/calls.log")" = "$make_user" ] || fail "preinst $arg asked for: $(cat "$work/calls.log")"
  [ ! -e "$dir" ] || fail "preinst $arg made the key tree's folder"
done

# The old layout, with what a user could leave in it: the file as a link to a secret of root's,
# a FIFO and a temporary file.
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
