# The test creates its Firebird database through the client library, and starts Firebird's
# embedded engine once for the whole program.
find_library(KEL_FBCLIENT_LIB fbclient)
if(KEL_FBCLIENT_LIB)
  target_link_libraries(${KEL_TEST_TARGET} PRIVATE ${KEL_FBCLIENT_LIB})
  target_compile_definitions(${KEL_TEST_TARGET} PRIVATE KEL_HAVE_FBCLIENT=1)
endif()
