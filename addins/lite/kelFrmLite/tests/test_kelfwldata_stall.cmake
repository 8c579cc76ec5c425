# The stalled page runs against a MariaDB server that the program starts once, reached through a
# loopback proxy that can stall; the native MySQL model is linked though no symbol of it is called.
target_link_options(${KEL_TEST_TARGET} PRIVATE "LINKER:--no-as-needed")
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Test kelmysql)
