// The stored form of sessions.
#include "users/session_store.h"

#include "crypto/digest.h"

namespace mendavor::users {

std::string session_digest(std::string_view session_id) { return crypto::sha256_hex(session_id); }

}  // namespace mendavor::users
