# pxlib reads the Paradox tables the statements make.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE PkgConfig::PXLIB)
