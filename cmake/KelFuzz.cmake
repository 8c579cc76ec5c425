# Fuzz targets: every */fuzz/fuzz_*.cpp of the tree, built by clang-14 with libFuzzer and
# AddressSanitizer in a project of its own (fuzz/). ctest replays the seed corpus in
# fuzz/corpus/<target>/ beside the source and explores from it with a fixed seed
# (cmake/KelRunFuzz.cmake); a target with a marker file fuzz_<name>.seedsonly beside it only
# replays its seeds there. bench/fuzz.sh hunts longer.
find_program(KEL_CLANG clang-14)
find_program(KEL_CLANGXX clang++-14)
if(NOT KEL_CLANG OR NOT KEL_CLANGXX)
  message(STATUS "clang-14 not found: fuzz targets are not built")
  return()
endif()

include(ExternalProject)
set(KEL_FUZZ_BIN ${CMAKE_BINARY_DIR}/fuzz-build)
# The compiler cache of the main build, its list passed through with "|" between the words.
set(fuzz_launcher)
if(KEL_COMPILER_LAUNCHER)
  string(REPLACE ";" "|" launcher "${KEL_COMPILER_LAUNCHER}")
  set(fuzz_launcher -DCMAKE_C_COMPILER_LAUNCHER=${launcher} -DCMAKE_CXX_COMPILER_LAUNCHER=${launcher})
endif()
ExternalProject_Add(kel_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${KEL_FUZZ_BIN}
  LIST_SEPARATOR |
  CMAKE_ARGS -G Ninja -DCMAKE_C_COMPILER=${KEL_CLANG} -DCMAKE_CXX_COMPILER=${KEL_CLANGXX}
             -DKEL_ROOT=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=RelWithDebInfo ${fuzz_launcher}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

set(KEL_FUZZ_RUNS 10000 CACHE STRING "Inputs each fuzz target explores in ctest")
set(KEL_FUZZ_SEED 1 CACHE STRING "Seed of the fuzz targets' exploration in ctest")
set(KEL_FUZZ_SECONDS 60 CACHE STRING "Upper bound of the seconds each fuzz target explores in ctest")
file(GLOB_RECURSE fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/fuzz/fuzz_*.cpp
     ${CMAKE_SOURCE_DIR}/*/*/fuzz/fuzz_*.cpp
     ${CMAKE_SOURCE_DIR}/*/*/*/fuzz/fuzz_*.cpp)
foreach(src IN LISTS fuzz_sources)
  if(src MATCHES "/build[^/]*/")
    continue()
  endif()
  get_filename_component(name ${src} NAME_WE)
  get_filename_component(dir ${src} DIRECTORY)
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=${KEL_FUZZ_BIN}/${name} -DSEEDS=${dir}/corpus/${name}
            -DWORK=${CMAKE_BINARY_DIR}/fuzz-work/${name} -DSECONDS=${KEL_FUZZ_SECONDS}
            -DRUNS=${KEL_FUZZ_RUNS} -DSEED=${KEL_FUZZ_SEED} -DSEEDSONLY=${dir}/${name}.seedsonly
            -P ${CMAKE_SOURCE_DIR}/cmake/KelRunFuzz.cmake)
  # Each explores for up to a minute: started among the first (cmake/KelHelpers.cmake, long tests).
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300 COST 60)
endforeach()
