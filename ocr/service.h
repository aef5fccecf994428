// The console run of the service: configuration, state, router, bind, serve, drain.
#pragma once

#include "config.h"

#include <expected>

namespace pirvo {

std::expected<void, RunError> run_interactive();

// The process entry: mode dispatch and exit code (0, 1 or 2).
int service_program_main(int argc, char** argv);

}  // namespace pirvo
