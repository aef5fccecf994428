// The address browsers reach this server at, for links in mails and the single sign-on callback.
#pragma once

#include <string>

#include "storage/pool.h"

namespace mendavor::sign_in {

// The setting `public_base_url` of company `default` without trailing "/"; empty when unset (links
// are then relative to the server's own address).
std::string public_base_url(storage::Pool& pool);

// True when the public address is https (compared without regard to case).
bool public_address_is_https(storage::Pool& pool);

}  // namespace mendavor::sign_in
