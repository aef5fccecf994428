// Restarting the server process: a detached helper starts the executable again once this process
// has ended, so that a new start takes in a waiting `pending_restore.db` (and a replaced binary).
//
// The helper is a grandchild of the server in a session of its own (setsid), with its standard
// streams on /dev/null and no other descriptor of the server (so the listening port is free when
// the new process binds it). It waits 2500 ms and then executes the executable's path without
// arguments, in the server's working folder and with its environment.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mendavor::settings {

// Starts the helper for `executable` and returns once it is detached. Failures are only logged
// ("restart helper spawn failed: {}").
void spawn_restart_helper(const std::filesystem::path& executable);

// The restart after the answer: starts a detached thread that spawns the helper (when the
// executable's path can be learned), waits 500 ms, logs "restart_app: exiting now" and ends the
// process with exit code 0 at once (open requests, loops and connections simply end with it).
// Returns immediately.
void restart_in_background();

// The path of a running executable as /proc/self/exe gives it: a binary replaced since the start
// shows as "<path> (deleted)"; the replacement at <path> is the one to start then.
std::filesystem::path restart_target(const std::filesystem::path& link_target);

}  // namespace mendavor::settings
