// The administrator's monitor under /api/v1/monitor.
#pragma once

#include <string_view>

namespace mendavor::api {

class Router;

// The program version the monitor reports.
inline constexpr std::string_view kProgramVersion = "0.94.0";

void mount_monitor(Router& router);

}  // namespace mendavor::api
