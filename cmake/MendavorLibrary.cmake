# mendavor_library(<room> DEPS ... [PRIVATE_DEPS ...])
# One static library per room of src/: every .cc file of the room's folder (sub-folders included),
# sharing one precompiled header.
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
