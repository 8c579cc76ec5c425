# The test connects through the FTP client to see its library load.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelftp)
