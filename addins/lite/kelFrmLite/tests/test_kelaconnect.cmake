# The wrong-password case runs against a MariaDB server that the program starts once.
set(KEL_TEST_WHOLE ON)
