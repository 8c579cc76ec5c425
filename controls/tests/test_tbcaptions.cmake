target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Test)
