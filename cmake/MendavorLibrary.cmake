# A room's files are compiled in batches (CMake's unity build): the headers they share are read,
# and the inline and template code they share is optimised, once per batch instead of once per file.
# That halves a clean build; switch it off for a quicker rebuild of one edited file.
option(MENDAVOR_UNITY_BUILD "Compile each room's files in batches" ON)
set(MENDAVOR_UNITY_BATCH_SIZE 32 CACHE STRING "Files per batch of a room's unity build")

# Names that several files of a room each define for themselves (in an anonymous namespace or as
# static) would meet in a batch: UnityFileLocalNames.cmake lists them, and within a batch every file
# gets its own spelling of them (the name pasted to the file's unity id), or lists the file to be
# compiled alone. A new clash shows as a redefinition or ambiguity error in the unity build;
# scripts/unity-clashes lists the candidates, including same-named functions that compile.
include(${CMAKE_CURRENT_LIST_DIR}/UnityFileLocalNames.cmake)

# mendavor_unity_build(<target> <key>): the target's files in batches when MENDAVOR_UNITY_BUILD is
# on, with the exceptions UnityFileLocalNames.cmake lists under <key> (files of the target's folder).
# GCC takes a batched file for a header and warns of its classes that hold a type of the file's
# anonymous namespace (-Wsubobject-linkage); within one file that is sound.
function(mendavor_unity_build target key)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${MENDAVOR_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${MENDAVOR_UNITY_BATCH_SIZE})
  if(NOT MENDAVOR_UNITY_BUILD)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(alone IN LISTS MENDAVOR_UNITY_ALONE_${key})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(MENDAVOR_FILE_LOCAL_NAMES_${key})
    mendavor_unity_file_local(${target} ${MENDAVOR_FILE_LOCAL_NAMES_${key}})
  endif()
endfunction()

# mendavor_unity_file_local(<target> <names>...): the batches of <target> give each file its own
# copy of <names>.
function(mendavor_unity_file_local target)
  set(before "#ifndef MENDAVOR_FILE_LOCAL\n#define MENDAVOR_FILE_LOCAL_PASTE(name, id) name##_##id\n")
  string(APPEND before "#define MENDAVOR_FILE_LOCAL_NAME(name, id) MENDAVOR_FILE_LOCAL_PASTE(name, id)\n")
  string(APPEND before "#define MENDAVOR_FILE_LOCAL(name) MENDAVOR_FILE_LOCAL_NAME(name, MENDAVOR_UNITY_FILE_ID)\n#endif\n")
  set(after "")
  foreach(local_name IN LISTS ARGN)
    string(APPEND before "#define ${local_name} MENDAVOR_FILE_LOCAL(${local_name})\n")
    string(APPEND after "#undef ${local_name}\n")
  endforeach()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD_UNIQUE_ID MENDAVOR_UNITY_FILE_ID
    UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}"
    UNITY_BUILD_CODE_AFTER_INCLUDE "${after}")
endfunction()

# mendavor_library(<room> DEPS ... [PRIVATE_DEPS ...])
# One static library per room of src/: every .cc file of the room's folder (sub-folders included),
# sharing one precompiled header, compiled in batches when MENDAVOR_UNITY_BUILD is on.
function(mendavor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${excluded}")
  endforeach()
  if(NOT sources)  # a room that has no code yet still links
    set(sources ${PROJECT_SOURCE_DIR}/src/pch.cc)
  endif()
  add_library(mendavor_${name} STATIC ${sources})
  target_include_directories(mendavor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(mendavor_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_precompile_headers(mendavor_${name} REUSE_FROM mendavor_pch)
  mendavor_unity_build(mendavor_${name} ${name})
endfunction()

# The test code itself is compiled for a short build, not for speed: in an optimised build most of
# a test file's time went into optimising its test bodies, which run once. The rooms under test
# keep their own flags. -Og still defines __OPTIMIZE__, as the precompiled header needs.
set(MENDAVOR_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo>:-Og>)

# mendavor_test_pch(): the precompiled header of the test binaries: the rooms' set with GoogleTest
# and GoogleMock, which nearly every test file includes, built with the test code's flags.
function(mendavor_test_pch)
  add_library(mendavor_test_pch STATIC ${PROJECT_SOURCE_DIR}/src/pch.cc)
  target_include_directories(mendavor_test_pch PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(mendavor_test_pch PUBLIC fmt::fmt GTest::gtest GTest::gmock)
  target_compile_options(mendavor_test_pch PRIVATE ${MENDAVOR_TEST_COMPILE_OPTIONS})
  get_target_property(shared_headers mendavor_pch PRECOMPILE_HEADERS)
  target_precompile_headers(mendavor_test_pch PRIVATE ${shared_headers} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# mendavor_test(<name> DEPS ...): one GoogleTest binary from every .cc file of the current test
# folder, registered with CTest test by test.
function(mendavor_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${MENDAVOR_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM mendavor_test_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE MENDAVOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
