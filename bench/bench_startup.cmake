target_link_libraries(${KEL_BENCH_TARGET} PRIVATE kelshell)
# The bare Qt main window the start-up is measured against, built and timed in the same run.
add_executable(startup_bare_qt ${CMAKE_CURRENT_SOURCE_DIR}/startup_bare_qt.cpp)
target_link_libraries(startup_bare_qt PRIVATE Qt6::Widgets)
set_target_properties(startup_bare_qt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_definitions(${KEL_BENCH_TARGET} PRIVATE KEL_BIN_DIR="${KELBASE_BIN_DIR}"
  KEL_BARE_QT="${CMAKE_BINARY_DIR}/bench/startup_bare_qt")
add_dependencies(${KEL_BENCH_TARGET} Kelbase startup_bare_qt)
