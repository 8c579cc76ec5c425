# The test makes and reads its archives through libzip itself.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::KEL_LIBZIP)
