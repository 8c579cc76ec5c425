# The test makes and reads its archives through libzip itself.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::KEL_LIBZIP)
# The full file system of the full-disk tests.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
