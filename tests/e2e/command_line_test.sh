#!/usr/bin/env bash
# The program's command line where there is no display at all: --version and --help answer and
# end with 0, and a plain start says in Czech that there is no display and ends with 1 instead of
# the toolkit's abort.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
verze=$(cat "$build/resources/VERZE")

# run NAME ARGS...: the program without any display, its output in $E2E_TMP/NAME.{out,err} and
# its exit status in $E2E_TMP/NAME.rc. A hang is a failure too.
run() {
  local name=$1 rc=0
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    timeout 60 "$exe" "$@" >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" || rc=$?
  echo "$rc" >"$E2E_TMP/$name.rc"
}
expect() { # NAME STATUS: the exit status, and no toolkit complaint on stderr
  local got
  got=$(cat "$E2E_TMP/$1.rc")
  [ "$got" = "$2" ] || fail "$1: exit status $got, not $2; stderr: $(cat "$E2E_TMP/$1.err")"
  ! grep -qi 'qt\.qpa\|could not connect\|platform plugin' "$E2E_TMP/$1.err" ||
    fail "$1: the toolkit started: $(cat "$E2E_TMP/$1.err")"
}

for opt in --version -v; do
  run "version$opt" "$opt"
  expect "version$opt" 0
  grep -qx "Tikoš $verze ([0-9][0-9]/[0-9][0-9]/20[0-9][0-9])" "$E2E_TMP/version$opt.out" ||
    fail "$opt printed: $(cat "$E2E_TMP/version$opt.out")"
done

for opt in --help -h; do
  run "help$opt" "$opt"
  expect "help$opt" 0
  grep -q '^Použití: tikos' "$E2E_TMP/help$opt.out" || fail "$opt printed: $(cat "$E2E_TMP/help$opt.out")"
  grep -q -- '--version' "$E2E_TMP/help$opt.out" || fail "$opt does not name --version"
done

run nodisplay
expect nodisplay 1
grep -q 'není k dispozici žádný displej' "$E2E_TMP/nodisplay.err" ||
  fail "without a display it said: $(cat "$E2E_TMP/nodisplay.err")"
[ ! -s "$E2E_TMP/nodisplay.out" ] || fail "without a display it printed on stdout: $(cat "$E2E_TMP/nodisplay.out")"
# Nothing of the user's was made: the program ended before its settings were looked at.
[ -z "$(find "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -mindepth 1)" ] || fail "it left files: $(find "$HOME")"
echo "PASS"
