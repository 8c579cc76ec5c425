# The wrong-password case runs against a MariaDB server that the program starts once.
set(KEL_TEST_WHOLE ON)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/models/mysql/tests)
