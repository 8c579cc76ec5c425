# The stalls run against servers of the test's own (Firebird, MariaDB), reached directly or through a
# loopback proxy that can stall.
set(KEL_TEST_WHOLE ON)
