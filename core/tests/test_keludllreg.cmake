# Fixture plug-ins of the registry tests, in a plug-in directory of their own (the program's
# add-in directory must not offer them): kelFixBase, kelFixFrm (links kelFixBase), kelFixOther,
# and kelFixNoReg, which has no register function.
set(_fixtures ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
set(_fixture_dir ${CMAKE_BINARY_DIR}/tests/regfix)
add_library(kelFixBase SHARED ${_fixtures}/kelfixbase.cpp)
add_library(kelFixFrm SHARED ${_fixtures}/kelfixfrm.cpp)
add_library(kelFixOther MODULE ${_fixtures}/kelfixother.cpp)
add_library(kelFixNoReg MODULE ${_fixtures}/kelfixnoreg.cpp)
foreach(_fixture kelFixBase kelFixFrm kelFixOther kelFixNoReg)
  set_target_properties(${_fixture} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${_fixture_dir} BUILD_RPATH "$ORIGIN;${KELBASE_BIN_DIR}")
  add_dependencies(${KEL_TEST_TARGET} ${_fixture})
endforeach()
foreach(_fixture kelFixBase kelFixFrm kelFixOther)
  target_link_libraries(${_fixture} PRIVATE keladdin)
endforeach()
target_link_libraries(kelFixFrm PRIVATE kelFixBase)
target_link_libraries(${KEL_TEST_TARGET} PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(${KEL_TEST_TARGET} PRIVATE KELBASE_BUILD_NUMBER=${KELBASE_BUILD_NUMBER}
  KELBASE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} KELBASE_VERSION_MINOR=${PROJECT_VERSION_MINOR})
