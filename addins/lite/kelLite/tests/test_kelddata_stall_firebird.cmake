# The stalled fetches run against a Firebird server of the test's own, reached directly or through
# a loopback proxy that can stall.
set(KEL_TEST_WHOLE ON)
