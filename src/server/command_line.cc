// The command line of the `mendavor` program (command_line.h).
#include "server/command_line.h"

#include <cstdio>
#include <string_view>

#include "api/route_list.h"

namespace mendavor::server {

// Decides from the arguments whether the server should run, and otherwise does the requested work
// and returns the exit code.
std::optional<int> run_command_line(std::span<char* const> args) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && std::string_view(args[0]) == "--list-routes") {
    std::string text = api::route_list_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushing here brings out a failed write of the buffered text, which gives exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fputs("usage: mendavor [--list-routes]\n", stderr);
  return 2;
}

}  // namespace mendavor::server
