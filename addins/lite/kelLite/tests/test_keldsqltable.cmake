# MariaDB and PostgreSQL servers start once for the whole program.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Sql)
