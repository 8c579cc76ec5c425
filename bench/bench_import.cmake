target_link_libraries(${KEL_BENCH_TARGET} PRIVATE kelFrmProf kelProf kelFrmLite kelLite keladdin tb_visual tb_nonvisual
  Qt6::Widgets)
target_compile_definitions(${KEL_BENCH_TARGET} PRIVATE KEL_BIN_DIR="${KELBASE_BIN_DIR}")
