# The full file system of the dBase folder.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
