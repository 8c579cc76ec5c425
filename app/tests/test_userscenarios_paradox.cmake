# The scenario makes its Paradox tables and reads them back through pxlib itself.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::PXLIB)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/foundation/tests)
