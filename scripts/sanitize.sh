#!/usr/bin/env bash
# Builds the program, its add-ins and the tests of the program, the shell, the controls, the core,
# the script engine, the FTP client and add-in, the Lite add-in and the Professional add-in's
# forms with AddressSanitizer and UndefinedBehaviorSanitizer, and runs those tests:
# sanitize.sh [BUILD_DIR]. Any sanitizer report fails its test, and the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-asan}
jobs=${KELBASE_JOBS:-$(nproc)}
# ctest labels (the folders) whose tests run under the sanitizers, and their build targets.
labels='^(app|shell|controls|core|script|ftp|kelFTP|kelLite|kelDialect|kelFrmLite|kelFrmProf)$'

# -O1 with line tables: the sanitizers' usual level, and a much quicker build than -O2 -g.
cmake -S "$root" -B "$dir" -G Ninja -DKELBASE_SANITIZE=ON -DKELBASE_FUZZ=OFF -DKELBASE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null || { echo "sanitizer build: configure failed"; exit 1; }
targets=(app_all)
# The list is read whole first: grep -q ending early would fail the pipe under pipefail.
known=$(ninja -C "$dir" -t targets all 2>/dev/null)
for t in app_tests shell_tests controls_tests core_tests script_tests ftp_tests kelFTP_tests kelLite_tests \
  kelDialect_tests kelFrmLite_tests kelFrmProf_tests; do
  grep -q "^$t:" <<<"$known" && targets+=("$t")
done
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || { echo "sanitizer build: build failed"; exit 1; }

# Reports outside our code (uninstrumented libraries) are suppressed by name in these files.
# Every test program ends with a leak check; a leak fails its test like any other report.
# Allocation stacks are unwound without frame pointers too: Qt's frames have none, and a stack cut
# at Qt's allocator could not tell Qt's own leak from one of ours.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1:detect_stack_use_after_return=0:fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$dir" || exit 1
# Two more tests at a time than cores: several mostly wait on a server's stall or a timeout.
ctest -L "$labels" --output-on-failure -j $((jobs + 2)) --timeout 900 && exit 0

# LeakSanitizer's own tracer now and then dies while it stops the threads for the leak check
# ("LeakSanitizer has encountered a fatal error"): no report, no verdict. A test that passed and
# failed only so runs once more; any other failure stands.
output_of() { # the output LastTest.log keeps for one test; a name may hold spaces ("/P  # GetParam() = 1")
  awk -v t="$1" '$0 ~ "^[0-9]+/[0-9]+ Test: " { on = (substr($0, index($0, "Test: ") + 6) == t) } on' \
    Testing/Temporary/LastTest.log
}
# The tracer dies more often in programs that ran embedded Firebird: its engine leaves threads at
# exit, and a dynamic-TLS range of a module it unloaded that the tracer then reads ("DTLS ... at
# 0x...7805"). Such a test gets up to three more runs, with the leak check on but without the
# tracking of dynamic TLS blocks; each failure again read the same way.
tracer_only() { # fills again with the failed tests whose only failure was the tracer's death
  again=()
  while IFS=: read -r _ name; do
    out=$(output_of "$name")
    if grep -q 'LeakSanitizer has encountered a fatal error' <<<"$out" && grep -q '^\[  PASSED  \]' <<<"$out" &&
      ! grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer: detected\|runtime error:' <<<"$out"; then
      again+=("$name")
    else
      echo "sanitizer run: $name failed"; return 1
    fi
  done < Testing/Temporary/LastTestsFailed.log
  [ ${#again[@]} -gt 0 ]
}
for attempt in 1 2 3; do
  tracer_only || exit 1
  echo "sanitizer run: the leak checker itself failed in ${again[*]}; those run once more"
  regex=$(printf '%s\n' "${again[@]}" | sed 's/[].[^$*+?(){}|\\]/\\&/g' | paste -sd'|')
  ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=0" ctest -R "^($regex)\$" --output-on-failure --timeout 900 &&
    exit 0
done
exit 1
