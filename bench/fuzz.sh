#!/usr/bin/env bash
# Longer fuzz hunts: runs each fuzz target (all, or those named) for a number of minutes with
# libFuzzer's -jobs, nice'd, and prints per target exec/s, coverage, peak RSS and what it found.
#   bench/fuzz.sh [-m MINUTES] [-j JOBS] [-p TARGETS_AT_ONCE] [fuzz_x ...]
# Found inputs stay in <build>/fuzz-hunt/<target>/ (corpus/ grows from hunt to hunt; crashing
# inputs in artifacts/); each fault found belongs in the seed corpus and a unit test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELBASE_BUILD_DIR:-$root/build}
minutes=10
jobs=1
parallel=1
while getopts "m:j:p:" opt; do
  case $opt in
    m) minutes=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) echo "usage: $0 [-m MINUTES] [-j JOBS] [-p TARGETS_AT_ONCE] [fuzz_x ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bin=$build/fuzz-build
if [ ! -d "$bin" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
[ -n "${KEL_FUZZ_NO_BUILD:-}" ] || ninja -C "$build" -j4 kel_fuzz >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do [ -x "$f" ] && [ -f "$f" ] && names+=("$(basename "$f")"); done
fi

# The seed corpus of a target: corpus/<target>/ beside its source.
seeds_of() {
  find "$root" -path "$build" -prune -o -type d -path "*/fuzz/corpus/$1" -print | head -n 1
}

hunt() {
  local name=$1 work=$build/fuzz-hunt/$1
  mkdir -p "$work/corpus" "$work/artifacts"
  local seeds
  seeds=$(seeds_of "$name")
  [ -n "$seeds" ] && cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
  rm -f "$work"/fuzz-*.log
  (cd "$work" && nice -n 10 "$bin/$name" -jobs="$jobs" -workers="$jobs" \
    -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" >"$work/run.log" 2>&1) || true
}

summary() {
  local name=$1 work=$build/fuzz-hunt/$1
  local logs=("$work"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$work/run.log")
  local last execs cov rss found
  last=$(grep -h -E '^#[0-9]+' "${logs[@]}" | tail -n 1)
  execs=$(grep -h 'stat::average_exec_per_sec' "${logs[@]}" | awk '{s += $2} END {print s + 0}')
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | awk '{print $2}')
  rss=$(grep -h 'stat::peak_rss_mb' "${logs[@]}" | awk '$2 > m {m = $2} END {print m + 0}')
  found=$(find "$work/artifacts" -type f | wc -l)
  printf '%-18s exec/s %-8s cov %-6s peak RSS %5s MB  found %s\n' "$name" "$execs" "${cov:-?}" "$rss" "$found"
  find "$work/artifacts" -type f -printf '    %p\n'
}

running=0
for n in "${names[@]}"; do
  hunt "$n" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
for n in "${names[@]}"; do summary "$n"; done
