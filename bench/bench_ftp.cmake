kel_existing_targets(bench_libs keladdin kelFTP kelftp)
target_link_libraries(${KEL_BENCH_TARGET} PRIVATE ${bench_libs} Qt6::Widgets)
target_include_directories(${KEL_BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(${KEL_BENCH_TARGET} PRIVATE KEL_SUPPORT_DIR="${CMAKE_SOURCE_DIR}/tests/support"
  KEL_BIN_DIR="${KELBASE_BIN_DIR}")
if(TARGET kelFTP)
  add_dependencies(${KEL_BENCH_TARGET} kelFTP)
endif()
