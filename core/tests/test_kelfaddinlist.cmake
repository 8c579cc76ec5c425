# The add-in manager works on the fixture plug-ins of the registry tests (test_keludllreg.cmake
# makes them in a plug-in directory of their own).
add_dependencies(${KEL_TEST_TARGET} kelFixBase kelFixFrm kelFixOther kelFixNoReg)
