#!/usr/bin/env bash
# Builds and runs the benchmarks (all, or those named: run.sh bench_sqlite_fetch ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELBASE_BUILD_DIR:-$root/build}
# The benchmarks are built with the tests (they share their servers); the run command turns both off.
bash "$root/scripts/build.sh" "$build" -DKELBASE_TESTS=ON -DKELBASE_BENCH=ON
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/bench/bench_*; do [ -f "$f" ] && [ -x "$f" ] && names+=("$(basename "$f")"); done
fi
for n in "${names[@]}"; do
  # The machine is shared: every figure goes with the load it was taken under.
  echo "== $n (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  # A benchmark that fails is reported and the others still run.
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/$n" || echo "   $n ended with exit code $?"
  echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
