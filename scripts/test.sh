#!/usr/bin/env bash
# Installs what is missing, builds both builds (plug-ins and monolithic) and runs every test, then
# builds the program, its add-ins and the tests of the program, the shell, the controls and Lite
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs those (scripts/sanitize.sh).
# Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELBASE_BUILD_DIR:-$root/build}
mono=${KELBASE_MONO_BUILD_DIR:-$root/build-mono}
asan=${KELBASE_ASAN_BUILD_DIR:-$root/build-asan}
jobs=$(nproc)
# Tests run two more at a time than there are cores: several spend most of their time waiting on
# a server's stall or a timeout, and a small machine's cores would otherwise idle.
test_jobs=$((jobs + 2))
# Each stage's wall time, and at the end the CPU time of the whole run (for the README's figures).
mark=$SECONDS
cpu=$(mktemp)
took() { # the stage's wall time, then the CPU time (user, system) of all that ran so far
  times >"$cpu" # in this shell: a subshell would count only its own children
  echo "test.sh: $1 took $((SECONDS - mark)) s; CPU so far (user, system): $(tail -1 "$cpu")"
  mark=$SECONDS
}

bash "$root/scripts/setup.sh" || { echo "setup failed"; exit 1; }
took setup
# Layout habits: every C++ file formatted by the repository's .clang-format, every folder map
# current, no library reaching one above it, no file written past the checked writer.
bash "$root/scripts/check-format.sh"
format_rc=$?
/usr/bin/python3 "$root/scripts/maps.py" --check
maps_rc=$?
/usr/bin/python3 "$root/scripts/check-layers.py"
layers_rc=$?
/usr/bin/python3 "$root/scripts/check-writers.py"
writers_rc=$?
took checks
# The monolithic build builds the program and the tests of the program (target app_all).
KELBASE_TARGET=app_all bash "$root/scripts/build.sh" "$mono" -DKELBASE_MONOLITHIC=ON -DKELBASE_FUZZ=OFF \
  -DKELBASE_BENCH=OFF || { echo "monolithic build failed"; exit 1; }
took "monolithic build"
# Tests and fuzz targets (their corpora run as tests) switched on: the run command configures the
# same tree without them. The benchmarks are not run here, so not built either (bench/run.sh).
bash "$root/scripts/build.sh" "$build" -DKELBASE_TESTS=ON -DKELBASE_BENCH=OFF -DKELBASE_FUZZ=ON ||
  { echo "build failed"; exit 1; }
took "plug-in build"

# The monolithic build runs the tests of the program itself; the plug-in build runs everything.
(cd "$mono" && ctest -L app --output-on-failure -j "$test_jobs" --timeout 600)
mono_rc=$?
took "monolithic tests"
(cd "$build" && ctest --output-on-failure -j "$test_jobs" --timeout 600)
rc=$?
took "plug-in build's tests"

# The sanitizer build last: its own build tree, every report fails its test.
bash "$root/scripts/sanitize.sh" "$asan"
asan_rc=$?
took "sanitizer build and tests"
echo "test.sh: $SECONDS s in all; CPU time (user, system) of the script, then of what it ran:"
times
rm -f "$cpu"

[ $mono_rc -ne 0 ] && echo "monolithic build: tests failed"
[ $asan_rc -ne 0 ] && echo "sanitizer build: build failed or tests failed (reports above)"
[ $format_rc -ne 0 ] && echo "check-format failed: format the files it names"
[ $maps_rc -ne 0 ] && echo "maps not current: update them with python3 scripts/maps.py"
[ $layers_rc -ne 0 ] && echo "check-layers failed: a library reaches one above it (lines above)"
[ $writers_rc -ne 0 ] && echo "check-writers failed: a file written past the checked writer (lines above)"
[ $rc -ne 0 ] || [ $mono_rc -ne 0 ] || [ $asan_rc -ne 0 ] || [ $format_rc -ne 0 ] || [ $maps_rc -ne 0 ] ||
  [ $layers_rc -ne 0 ] || [ $writers_rc -ne 0 ] && exit 1
exit 0
