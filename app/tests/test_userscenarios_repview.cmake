# Reads the filled pages of the print dialog through the report engine; the full file system of
# the export scenario.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelreport)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
