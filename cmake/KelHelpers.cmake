# Helpers shared by every folder of the build.

# Adds each listed folder that has a CMakeLists.txt.
function(kel_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Precompiled headers: the Qt and standard headers most units include, parsed once a library
# (and once for all test programs) instead of once a unit. -fpch-preprocess lets the compiler
# cache take such units in its preprocessor mode too. Each compiler maps the 150-200 MB header
# image into its memory; up to four compilers at a time that halves a unit's time, but on more
# cores the page faults of eight at once cost more than the parsing saved (measured on 8 cores:
# a library's units built a quarter faster without). So the default follows the machine's cores.
cmake_host_system_information(RESULT kel_cores QUERY NUMBER_OF_LOGICAL_CORES)
if(kel_cores GREATER 4)
  set(kel_pch_default OFF)
else()
  set(kel_pch_default ON)
endif()
option(KELBASE_PCH "Precompile the Qt and standard headers most units include" ${kel_pch_default})
set(KEL_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer>
    <QString> <QStringList> <QTimer> <QVariant> <algorithm> <functional> <memory> <vector>)
set(KEL_PCH_WIDGETS <QAction> <QApplication> <QComboBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
    <QVBoxLayout> <QWidget>)

# True in out when one of the libraries, or one they link, is Qt's widgets module.
function(kel_links_widgets out)
  set(seen)
  set(todo ${ARGN})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib STREQUAL "Qt6::Widgets")
      set(found TRUE)
      break()
    endif()
    if(TARGET ${lib})
      get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives a library or plug-in its precompiled headers, chosen by the Qt modules it links.
function(kel_precompile target)
  if(NOT KELBASE_PCH)
    return()
  endif()
  kel_links_widgets(widgets ${ARGN})
  if(widgets)
    target_precompile_headers(${target} PRIVATE ${KEL_PCH_CORE} ${KEL_PCH_WIDGETS})
  else()
    target_precompile_headers(${target} PRIVATE ${KEL_PCH_CORE})
  endif()
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# kel_add_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library of ours; its folder is its public include directory.
function(kel_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  # No <name>_EXPORTS: nothing reads it, and without it the objects are the monolithic build's too.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  kel_precompile(${name} ${A_PUBLIC_LIBS} ${A_PRIVATE_LIBS})
  target_compile_definitions(${name} PRIVATE KELBASE_BUILD_NUMBER=${KELBASE_BUILD_NUMBER}
    KELBASE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} KELBASE_VERSION_MINOR=${PROJECT_VERSION_MINOR})
endfunction()

# kel_add_plugin(NAME SOURCES ... [LIBS ...])
# A plug-in "kelXxx.so" (no lib prefix) in the add-in directory. In the monolithic build the same
# sources become a static library that app/ links into the executable.
function(kel_add_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(KELBASE_MONOLITHIC)
    add_library(${name} STATIC ${A_SOURCES})
    set_property(GLOBAL APPEND PROPERTY KELBASE_MONOLITHIC_PLUGINS ${name})
  else()
    add_library(${name} SHARED ${A_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" DEFINE_SYMBOL "")
  endif()
  set_property(GLOBAL APPEND PROPERTY KELBASE_PLUGINS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  kel_precompile(${name} ${A_LIBS})
  target_compile_definitions(${name} PRIVATE KELBASE_BUILD_NUMBER=${KELBASE_BUILD_NUMBER})
endfunction()

set(KEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Test programs are compiled unoptimised with line tables only: their own code needs no speed,
# and the tests are the larger half of what a build compiles (with the sanitizers, -O0 halves
# their compile time). The code under test keeps the build's flags.
set(KEL_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O0$<SEMICOLON>-g1>)

# Test programs that run long, with their usual seconds under the sanitizers: ctest starts them
# first, so that none of them is left running alone at the end of a parallel run.
set(KEL_LONG_TESTS app.test_scriptsweep=220 kelLite.test_kelddata_stall=200 office.test_officedoc=160
    sql.test_sqlstall_servers=145 app.test_userscenarios=140 kelLite.test_keldnames_servers=100
    kelFTP.test_keldftpdir=90 app.test_userscenarios_ftp=80 kelLite.test_kelddata_stall_firebird=75
    ftp.test_ftpclient=75 kelOffice.test_zqword97=50)

# kel_add_tests(LIBS ... [LABELS ...] [INCLUDES ...])
# One test program per tests/test_*.cpp of the current folder, each linked with GoogleTest, the
# shared test support (tests/support) and LIBS, with tests/ and INCLUDES on its include path. A
# file tests/test_X.cmake, when present, is included after the target test_X exists, to add what
# that test alone needs. Widget tests run offscreen.
function(kel_add_tests)
  if(NOT KELBASE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;LABELS;INCLUDES" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(test_name ${src} NAME_WE)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target ${folder}_${test_name})
    add_executable(${target} ${src} $<TARGET_OBJECTS:kel_testenv>)
    # Nearly no test declares a Qt class of its own: those need no moc step (not cached, and
    # one per test program of every build tree).
    file(READ ${src} test_text)
    if(NOT test_text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"")
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    endif()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "${KELBASE_BIN_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${A_INCLUDES})
    # The folder relative to the root: no absolute path on the command line (keltestpaths.h).
    file(RELATIVE_PATH test_folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE KEL_TEST_FOLDER="${test_folder}")
    target_link_libraries(${target} PRIVATE ${A_LIBS} kel_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_options(${target} PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
    if(KELBASE_PCH)
      target_precompile_headers(${target} REUSE_FROM kel_testpch)
      target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${test_name}.cmake)
      set(KEL_TEST_TARGET ${target})
      include(${CMAKE_CURRENT_SOURCE_DIR}/tests/${test_name}.cmake)
    endif()
    # One ctest test per test program: a process per test case would start Qt and load the
    # libraries for every case, most of the time of a test run on a small machine.
    add_test(NAME ${folder}.${test_name} COMMAND ${target})
    set_tests_properties(${folder}.${test_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${A_LABELS};${folder}")
    set(long ${KEL_LONG_TESTS})
    list(FILTER long INCLUDE REGEX "^${folder}\\.${test_name}=")
    if(long)
      string(REGEX REPLACE "^.*=" "" cost "${long}")
      set_tests_properties(${folder}.${test_name} PROPERTIES COST ${cost})
    endif()
    # <folder>_tests builds every test program of the folder (the sanitizer build builds a few).
    if(NOT TARGET ${folder}_tests)
      add_custom_target(${folder}_tests)
    endif()
    add_dependencies(${folder}_tests ${target})
  endforeach()
endfunction()

# kel_add_glob_library(NAME [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library of every *.cpp in the current folder, with tests from tests/. Nothing is
# built while the folder has no sources yet.
function(kel_add_glob_library name)
  cmake_parse_arguments(A "" "" "PUBLIC_LIBS;PRIVATE_LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT sources)
    return()
  endif()
  kel_add_library(${name} SOURCES ${sources} PUBLIC_LIBS ${A_PUBLIC_LIBS} PRIVATE_LIBS ${A_PRIVATE_LIBS})
  kel_add_tests(LIBS ${name} ${A_TEST_LIBS})
endfunction()

# Keeps only the listed targets that exist (folders join the build as they get sources).
function(kel_existing_targets out)
  set(result)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# QScintilla for Qt 6 has no CMake package on Debian.
if(NOT TARGET Kel::QScintilla)
  find_library(KEL_QSCINTILLA_LIB qscintilla2_qt6)
  get_target_property(_qtcore_inc Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  find_path(KEL_QSCINTILLA_INC Qsci/qsciscintilla.h HINTS ${_qtcore_inc} /usr/include/x86_64-linux-gnu/qt6)
  if(KEL_QSCINTILLA_LIB AND KEL_QSCINTILLA_INC)
    add_library(Kel::QScintilla INTERFACE IMPORTED GLOBAL)
    target_link_libraries(Kel::QScintilla INTERFACE ${KEL_QSCINTILLA_LIB} Qt6::Widgets Qt6::PrintSupport)
    target_include_directories(Kel::QScintilla INTERFACE ${KEL_QSCINTILLA_INC})
  endif()
endif()
