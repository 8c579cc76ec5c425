# MariaDB and PostgreSQL servers start once for the whole program.
set(KEL_TEST_WHOLE ON)
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Sql)
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/models/mysql/tests
                                                      ${CMAKE_SOURCE_DIR}/foundation/tests)
