# Reads the shipped language file with the core's reader and the sources of the whole tree.
kel_existing_targets(_lang_libs keladdin)
target_link_libraries(${KEL_TEST_TARGET} PRIVATE ${_lang_libs})
add_dependencies(${KEL_TEST_TARGET} kelbase_language)
