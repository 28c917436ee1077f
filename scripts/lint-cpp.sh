#!/usr/bin/env bash
# Checks the C++ sources against the repository's habits.
#   lint-cpp.sh format            clang-format (.clang-format) over every tracked *.cpp and *.h;
#                                 prints the files that differ and exits non-zero if any does.
#   lint-cpp.sh tidy BUILD_DIR    clang-tidy (.clang-tidy) over the project's own *.cpp files with
#                                 BUILD_DIR's compile_commands.json (build first: the headers the
#                                 build generates must exist); exits non-zero on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folders='core|platform|ui|app|helper|tools|bench|tests'

usage() {
  echo "usage: $0 format | tidy BUILD_DIR" >&2
  exit 2
}

check_format() {
  cd "$root"
  local files=() file output status=0
  while IFS= read -r -d '' file; do
    files+=("$file")
  done < <(git ls-files -z -- '*.cpp' '*.h')
  echo "clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n1): ${#files[@]} files"
  # One run over all files; each difference is reported as FILE:LINE:COL: error: ...
  output=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "Not formatted as .clang-format says (fix with clang-format -i):" >&2
    grep -Eo '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$output" | cut -d: -f1 | sort -u |
      sed 's/^/  /' >&2 || printf '%s\n' "$output" >&2
    return 1
  fi
}

escape_regex() {
  printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'
}

check_tidy() {
  local build
  build=$(cd "$1" && pwd)
  [ -f "$build/compile_commands.json" ] || {
    echo "$build/compile_commands.json is missing: configure and build there first" >&2
    return 2
  }
  # Only the project's own sources and headers: the build's generated files (moc, uic, autogen,
  # build_settings.h) live under the build folder and are never checked. The layers' headers are
  # reached through the build's per-layer include folders (BUILD/layers/ui/ui -> ui), and are
  # reported under that path.
  local anchored anchored_build
  anchored=$(escape_regex "$root")
  anchored_build=$(escape_regex "$build")
  local output status=0
  output=$(run-clang-tidy -p "$build" -j "$(nproc)" -quiet \
    -header-filter="^($anchored|$anchored_build/layers/[^/]+)/($folders)/" \
    "^$anchored/($folders)/.*\\.cpp\$" 2>&1 | sed 's/\x1b\[[0-9;]*m//g') || status=$?
  if [ "$status" -ne 0 ] || grep -Eq '(warning|error): ' <<<"$output"; then
    grep -E -A3 '(warning|error): ' <<<"$output" >&2 || printf '%s\n' "$output" >&2
    echo "clang-tidy: $(grep -Ec '(warning|error): ' <<<"$output") findings" >&2
    return 1
  fi
  echo "clang-tidy: no findings"
}

case ${1:-} in
format) [ $# -eq 1 ] || usage; check_format ;;
tidy) [ $# -eq 2 ] || usage; check_tidy "$2" ;;
*) usage ;;
esac
