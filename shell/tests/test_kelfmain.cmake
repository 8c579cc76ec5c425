# Fixture plug-ins of the main-window tests, in a plug-in directory of their own.
set(_mainfix_dir ${CMAKE_BINARY_DIR}/tests/mainfix)
foreach(_fixture kelMainA kelMainB kelMainC)
  add_library(${_fixture} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/kelmainfix.cpp)
  set_target_properties(${_fixture} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${_mainfix_dir} BUILD_RPATH "${KELBASE_BIN_DIR}")
  target_compile_definitions(${_fixture} PRIVATE FIX_NAME="${_fixture}.so")
  target_link_libraries(${_fixture} PRIVATE keladdin)
  add_dependencies(${KEL_TEST_TARGET} ${_fixture})
endforeach()
