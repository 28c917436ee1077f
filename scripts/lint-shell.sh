#!/usr/bin/env bash
# Runs shellcheck over every shell script the repository tracks: the *.sh files and the files of
# any other name whose first line starts a POSIX shell or bash. Sourced files are followed from
# the script's own folder (.shellcheckrc). Exits non-zero on any finding; its arguments are
# handed to shellcheck (-f gcc, say).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
  *.sh) scripts+=("$file") ;;
  *) head -n1 "$file" | grep -Eq '^#!.*[/ ](ba|da)?sh( |$)' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
echo "shellcheck $(shellcheck --version | awk '/^version:/ {print $2}'): ${#scripts[@]} scripts"
shellcheck "$@" "${scripts[@]}"
