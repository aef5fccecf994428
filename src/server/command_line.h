// The command line of the `mendavor` program. Without arguments it runs the server; the only
// option prints the route table instead (api/route_list.h) and opens no database and no port.
#pragma once

#include <optional>
#include <span>

namespace mendavor::server {

// The exit code when `args` (the arguments after the program name) ask for something other than
// running the server: 0 after printing the route table for `--list-routes`, 2 after a usage line
// on stderr for anything else. Nothing when there are no arguments: the caller runs the server.
std::optional<int> run_command_line(std::span<char* const> args);

}  // namespace mendavor::server
