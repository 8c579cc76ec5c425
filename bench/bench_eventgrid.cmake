target_link_libraries(${KEL_BENCH_TARGET} PRIVATE tb_visual Qt6::Widgets Qt6::Test)
