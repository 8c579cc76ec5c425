# The test makes its Paradox tables through pxlib itself; the full file system of the write tests.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::PXLIB)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
