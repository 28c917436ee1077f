#!/usr/bin/env bash
# The Debian package as `cmake --build <build> --target package` makes it from an optimised build,
# under Debian's own checks: lintian prints no error, no warning and no hardening tag, and the
# tikos in the package carries a good signature. Building the package takes many minutes, so it
# runs only when asked: TIKOS_PACKAGE_TEST=1 (the build folder: TIKOS_PACKAGE_BUILD, by default
# <build>/package-test). It prints the package's installed size and lintian's whole output.
set -euo pipefail
if [ "${TIKOS_PACKAGE_TEST:-}" != 1 ]; then
  echo "skipped: set TIKOS_PACKAGE_TEST=1 to build the package and run lintian on it"
  exit 77
fi
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
pkg_build=${TIKOS_PACKAGE_BUILD:-$build/package-test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh)"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$src" -B "$pkg_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIKOS_BUILD_TESTS=OFF \
  "${launcher[@]}" >"$work/configure.log" 2>&1 || fail "configure: $(tail -n 30 "$work/configure.log")"
rm -f "$pkg_build"/tikos_*.deb
nice cmake --build "$pkg_build" --target package >"$work/build.log" 2>&1 ||
  fail "the package build: $(tail -n 30 "$work/build.log")"
deb=$(ls "$pkg_build"/tikos_*.deb)

echo "package: $deb ($(stat -c %s "$deb") bytes)"
echo "Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
lintian -I "$deb" >"$work/lintian.txt" 2>&1 || true
echo "--- lintian -I:"
cat "$work/lintian.txt"
echo "---"
! grep -E '^(E|W): ' "$work/lintian.txt" || fail "lintian reports errors or warnings"
! grep -E 'hardening-' "$work/lintian.txt" || fail "lintian reports missing hardening"

dpkg-deb -x "$deb" "$work/root"
verze=$(cat "$pkg_build/resources/VERZE")
signed=$("$pkg_build/tools/sign/tikos-sign" verify "$(cat "$pkg_build/generated/update_key.h.hex")" \
  "$work/root/usr/bin/tikos") || fail "the packaged tikos carries no good signature"
[ "$signed" = "$verze" ] || fail "the packaged tikos is signed as '$signed', not $verze"
echo PASS
