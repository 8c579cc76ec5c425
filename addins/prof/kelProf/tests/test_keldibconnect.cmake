# The full file system that holds an earlier backup.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
