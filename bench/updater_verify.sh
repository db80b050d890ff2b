#!/bin/sh
# Builds the update-signature benchmark in an optimised build and runs it; prints the median
# time to verify a download against copying it once. BUILD_DIR overrides the build folder
# (default: build/bench). Arguments go to the benchmark: [MiB] [rounds].
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}
# The benchmarks are built only on request; a new build folder is an optimised one.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DVORNIK_BENCH=ON >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
fi
cmake --build "$build" --target updater_verify_bench -j 2 >/dev/null
"$build/bench/updater_verify_bench" "$@"
