#!/bin/sh
# Builds the update-signature benchmark in an optimised build and runs it; prints the median
# time to verify a download against copying it once. BUILD_DIR overrides the build folder
# (default: build/bench). Arguments go to the benchmark: [MiB] [rounds].
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target updater_verify_bench -j 2 >/dev/null
"$build/bench/updater_verify_bench" "$@"
