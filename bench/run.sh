#!/usr/bin/env bash
# Builds Tikoš for measuring (optimised, no sanitizers, update servers on this machine) with the
# benchmark's baseline and probe, and measures both programs in virtual X sessions. Takes about
# twelve minutes with the defaults: three runs of a minute shown and a minute hidden, three alarm
# runs, a minute of watching the face. A short look:
#   TIKOS_BENCH_SECONDS=20 TIKOS_BENCH_RUNS=1 TIKOS_BENCH_FACE_SECONDS=0 bench/run.sh
# Runs as root: the never-answering update server listens on 127.0.0.1:80.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build="${TIKOS_BENCH_BUILD:-$here/build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIKOS_BUILD_TESTS=OFF \
  -DTIKOS_BUILD_BENCH=ON -DTIKOS_UPDATE_SERVER_1=127.0.0.1 -DTIKOS_UPDATE_SERVER_2=127.0.0.1 >/dev/null
cmake --build "$build" --target tikos tikos-bench-baseline tikos-bench-probe tikos-bench-a11y -j"$(nproc)"
exec python3 "$here/bench/run_bench.py" "$build" "$@"
