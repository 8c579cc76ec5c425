target_link_libraries(${KEL_BENCH_TARGET} PRIVATE kelmysql tb_nonvisual kel_testsupport GTest::gtest Qt6::Core)
