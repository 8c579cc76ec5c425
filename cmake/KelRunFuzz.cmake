# Runs one fuzz target as a test: the inputs it crashed on before, then its seed corpus, then a
# short exploration with a fixed seed. A crashing input is kept under ${WORK}/artifacts and
# printed as base64, so that it can become a seed and a unit test.
# Parameters: FUZZER, SEEDS (corpus folder), WORK, SECONDS (time cap), RUNS, SEED, SEEDSONLY (a
# marker file: when it exists, the seeds are replayed and nothing is explored).
set(artifacts ${WORK}/artifacts)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${artifacts})
set(common -timeout=10 -rss_limit_mb=2048 -artifact_prefix=${artifacts}/)

# Prints every kept crashing input with the command that replays it, then fails.
function(report_and_fail what)
  file(GLOB kept ${artifacts}/crash-* ${artifacts}/leak-* ${artifacts}/timeout-* ${artifacts}/oom-*
       ${artifacts}/slow-unit-*)
  foreach(input IN LISTS kept)
    execute_process(COMMAND base64 -w0 ${input} OUTPUT_VARIABLE encoded)
    message("Kept input: ${input}\n  replay: ${FUZZER} ${input}\n  base64: ${encoded}")
  endforeach()
  message(FATAL_ERROR "${FUZZER}: ${what}; the crashing input is kept in ${artifacts}")
endfunction()

# Inputs kept by earlier runs are replayed one by one: the test fails until the fault is mended.
file(GLOB kept ${artifacts}/crash-* ${artifacts}/leak-* ${artifacts}/timeout-* ${artifacts}/oom-*)
foreach(input IN LISTS kept)
  execute_process(COMMAND ${FUZZER} ${common} ${input} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("${err}")
    report_and_fail("a kept input still fails")
  endif()
endforeach()

if(EXISTS ${SEEDS})
  file(GLOB seeds ${SEEDS}/*)
  if(seeds)
    file(COPY ${seeds} DESTINATION ${WORK}/corpus)
  endif()
endif()

# Every seed once, each whole (read as a corpus folder, inputs over a megabyte would be cut).
file(GLOB replay ${WORK}/corpus/*)
if(replay)
  execute_process(COMMAND ${FUZZER} ${common} ${replay} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    report_and_fail("a seed of the corpus fails")
  endif()
endif()

if(SEEDSONLY AND EXISTS ${SEEDSONLY})
  message("Seeds only (${SEEDSONLY})")
  return()
endif()

# The same exploration at every run: a fixed seed and a fixed number of inputs (the time cap only
# shortens it on a slow machine).
message("Exploring with -seed=${SEED} -runs=${RUNS}")
execute_process(COMMAND ${FUZZER} ${common} -seed=${SEED} -runs=${RUNS} -max_total_time=${SECONDS}
                        -print_final_stats=1 ${WORK}/corpus RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  report_and_fail("the exploration found a failing input")
endif()
