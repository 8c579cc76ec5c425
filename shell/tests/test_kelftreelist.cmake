# Key presses reach the window through QTest.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Test)
