# The test makes its Paradox tables through pxlib itself.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::PXLIB)
