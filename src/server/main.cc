// The entry of the `mendavor` program: the command line's options, else the server (run_server).
#include "server/command_line.h"
#include "server/run_server.h"

int main(int argc, char** argv) {
  if (auto exit_code = mendavor::server::run_command_line({argv + 1, static_cast<std::size_t>(argc - 1)})) {
    return *exit_code;
  }
  return mendavor::server::run_server();
}
