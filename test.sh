#!/usr/bin/env bash
# Installs what is missing, lints the shell scripts and the C++ formatting, builds Tikoš with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, and runs every test, with
# clang-tidy checking the sources at low priority beside them. Any finding fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/lint-shell.sh"
bash "$here/scripts/lint-cpp.sh" format
build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIKOS_SANITIZE=ON -DTIKOS_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# clang-tidy needs the build's compile commands and generated headers; the tests mostly wait on
# windows and timers, so it runs beside them at the lowest priority.
tidy_log="$build/clang-tidy.log"
nice -n 19 bash "$here/scripts/lint-cpp.sh" tidy "$build" >"$tidy_log" 2>&1 &
tidy_pid=$!
ctest_status=0
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure || ctest_status=$?
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
if [ "$tidy_status" -ne 0 ]; then
  cat "$tidy_log" >&2
  echo "clang-tidy failed (exit $tidy_status); log: $tidy_log" >&2
fi
[ "$ctest_status" -eq 0 ] && [ "$tidy_status" -eq 0 ]
