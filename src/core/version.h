// The program's version, as the start-up line and the monitor show it.
#pragma once

#include <string_view>

namespace mendavor {

inline constexpr std::string_view kProgramVersion = "0.94.0";

}  // namespace mendavor
