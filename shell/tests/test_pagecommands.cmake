# Runs the Lite plug-ins of the build in the real project window.
target_link_libraries(${KEL_TEST_TARGET} PRIVATE Qt6::Test Qt6::Sql)
foreach(_plugin kelLite kelDialect kelFrmLite)
  if(TARGET ${_plugin})
    add_dependencies(${KEL_TEST_TARGET} ${_plugin})
  endif()
endforeach()
