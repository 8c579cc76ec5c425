set(KEL_TEST_WHOLE ON)
# The stall cases put a loopback proxy between the model and the server.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../../platform/sql/tests)
