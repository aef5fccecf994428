// The runs of the service (console and systemd): configuration, state, router, bind, serve, drain.
#pragma once

#include "config.h"

#include <expected>

namespace pirvo {

// The console run: serves until SIGINT or SIGTERM ("shutdown signal received").
std::expected<void, RunError> run_interactive();

// The run under systemd: serves until SIGTERM ("service stop received"), telling systemd READY=1
// once the listener is bound and STOPPING=1 when the stop arrives.
std::expected<void, RunError> run_as_service();

// The process entry: mode dispatch and exit code (0, 1 or 2).
int service_program_main(int argc, char** argv);

}  // namespace pirvo
