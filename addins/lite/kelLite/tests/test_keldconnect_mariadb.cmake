# The connection tests run against a MariaDB server that the program starts once, restarts, and
# reaches through a loopback proxy that can stall.
# The native MySQL model fills its registry entry when its library loads: linked though no
# symbol of it is called.
target_link_options(${KEL_TEST_TARGET} PRIVATE "LINKER:--no-as-needed")
target_link_libraries(${KEL_TEST_TARGET} PRIVATE kelmysql)
