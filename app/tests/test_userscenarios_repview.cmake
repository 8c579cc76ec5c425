# Reads the filled pages of the print dialog through the report engine.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelreport)
