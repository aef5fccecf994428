# Libraries from Debian packages (scripts/install-deps installs them).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

if(MENDAVOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MENDAVOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
