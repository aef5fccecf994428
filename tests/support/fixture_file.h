// The bytes of a file below tests/fixtures/, read whole (empty when it cannot be read).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace mendavor::testing {

inline std::string read_fixture(std::string_view relative) {
  std::ifstream in(std::string(MENDAVOR_SOURCE_DIR) + "/tests/fixtures/" + std::string(relative), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace mendavor::testing
