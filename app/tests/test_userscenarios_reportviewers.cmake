# Reads the designer's editor of the report engine.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelreport)
