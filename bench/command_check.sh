#!/bin/sh
# Builds the command-check micro-benchmark in an optimised build and runs it; prints the
# median ns per check. BUILD_DIR overrides the build folder (default: build/bench).
# Arguments go to the benchmark: [batches] [checks per batch].
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}
# The benchmarks are built only on request; a new build folder is an optimised one.
if [ -f "$build/CMakeCache.txt" ]; then
  run_quietly cmake -S "$root" -B "$build" -DVORNIK_BENCH=ON
else
  run_quietly cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON
fi
run_quietly cmake --build "$build" --target command_check_bench -j "$(nproc 2>/dev/null || echo 2)"
"$build/bench/command_check_bench" "$@"
