# The page works on a MariaDB server that the program starts once, through a proxy that stalls.
# The native MySQL model fills its registry entry when its library loads.
target_link_options(${KEL_TEST_TARGET} PRIVATE "LINKER:--no-as-needed")
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelmysql)
