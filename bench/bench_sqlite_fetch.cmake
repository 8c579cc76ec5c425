target_link_libraries(${KEL_BENCH_TARGET} PRIVATE tb_nonvisual Qt6::Core)
