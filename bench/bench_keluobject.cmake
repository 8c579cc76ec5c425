kel_existing_targets(bench_libs keladdin)
target_link_libraries(${KEL_BENCH_TARGET} PRIVATE ${bench_libs} sqlite3)
