# The test reaches every SQL model: the Firebird database is made through the client library, the
# PostgreSQL and MariaDB helpers and the shared test helpers come from the other test folders.
target_include_directories(${KEL_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/foundation/tests)
find_library(KEL_FBCLIENT_LIB fbclient)
if(KEL_FBCLIENT_LIB)
  target_link_libraries(${KEL_TEST_TARGET} PRIVATE ${KEL_FBCLIENT_LIB})
  target_compile_definitions(${KEL_TEST_TARGET} PRIVATE KEL_HAVE_FBCLIENT=1)
endif()
