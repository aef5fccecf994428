// Sessions as they are stored: under the SHA-256 digest of the id handed to the client, so a copy
// of the database holds no usable session. Thread-safe (each call borrows a pool connection for its
// own duration).
#pragma once

#include <string>
#include <string_view>

namespace mendavor::users {

// The `sessions.id` under which a session handed out as `session_id` is stored: the SHA-256
// digest in lower-case hex. The login stores new sessions under it; the gate looks them up by it.
std::string session_digest(std::string_view session_id);

}  // namespace mendavor::users
