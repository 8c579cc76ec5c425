# Reads the Word documents the data page fills with the office layer.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE keloffice PkgConfig::KEL_LIBZIP)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/office/tests)
# The full file system that holds an earlier backup.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/rtl/tests)
