target_link_libraries(${KEL_BENCH_TARGET} PRIVATE kelshell)
target_compile_definitions(${KEL_BENCH_TARGET} PRIVATE KEL_BIN_DIR="${KELBASE_BIN_DIR}")
add_dependencies(${KEL_BENCH_TARGET} Kelbase)
