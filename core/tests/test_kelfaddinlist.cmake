# The add-in manager works on the fixture plug-ins of the registry tests (test_keludllreg.cmake
# makes them in a plug-in directory of their own).
add_dependencies(${KEL_TEST_TARGET} kelFixBase kelFixFrm kelFixOther kelFixNoReg)
target_compile_definitions(${KEL_TEST_TARGET} PRIVATE KEL_REGFIX_DIR="${CMAKE_BINARY_DIR}/tests/regfix/")
