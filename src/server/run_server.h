// run_server: the body of the mendavor program, one straight start-up sequence that ends in
// serving HTTP until SIGINT or SIGTERM.
#pragma once

namespace mendavor::server {

// Loads config.env, starts logging, swaps in a pending restore, opens and migrates the database,
// seeds it, starts the background loops and serves. A fatal step prints "<text>: <cause>" to
// standard error and ends the process with status 1. Returns 0 after a clean stop.
int run_server();

// MENDAVOR_SINGLE_USER is on when its trimmed value is exactly "1", "on", "yes" or "true".
bool single_user_from_env();

}  // namespace mendavor::server
