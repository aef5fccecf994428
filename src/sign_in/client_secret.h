// The stored form of a single sign-on provider's client secret: sealed with the master key and
// bound to the provider's id.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::sign_in {

// The stored form of a client secret for provider `provider_id`, and back. An empty secret stays
// empty; a stored value that is not sealed (written before sealing) is taken as it is.
// Failure: Internal (random source, or a sealed value that does not open with this key and id).
Result<std::string> seal_client_secret(const secrets::MasterKey& key, std::string_view provider_id,
                                       std::string_view secret);
Result<std::string> open_client_secret(const secrets::MasterKey& key, std::string_view provider_id,
                                       std::string_view stored);

}  // namespace mendavor::sign_in
