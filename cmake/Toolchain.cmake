# Compiler launcher, linker and build-type flags.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The precompiled header needs these sloppiness settings to be cacheable.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)

# No debug line tables in Release: they cost some 5 to 10 % of the build time. RelWithDebInfo
# has them for profiling and debugging.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g")
# "Asan": address and undefined-behaviour sanitizers for test runs.
set(CMAKE_CXX_FLAGS_ASAN "-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_ASAN "${CMAKE_CXX_FLAGS_ASAN}")
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")

# GCC starts collecting its garbage at 128 MB of heap. A batch of the route files, of the HTTP
# transport or of the OCR service allocates 1 to 2 GB, and its collections took about a tenth of
# its compile time. Those targets (MENDAVOR_LARGE_BATCH_OPTIONS) collect from 1 GB on: the object
# code is the same, the compiler's largest process grows from about 1.15 to 1.7 GB.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MENDAVOR_LARGE_BATCH_OPTIONS --param=ggc-min-heapsize=1048576)
endif()
