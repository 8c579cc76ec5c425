# MariaDB and PostgreSQL servers start once for the whole program.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Sql)
# The native MySQL model fills its registry entry when its library loads.
target_link_options(${KEL_TEST_TARGET} PRIVATE "LINKER:--no-as-needed")
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelmysql)
