// The sealing of client secrets.
#include "sign_in/client_secret.h"

#include <fmt/format.h>

#include "secrets/secrets.h"

namespace mendavor::sign_in {
namespace {

// The associated data that binds a sealed secret to its provider: a secret copied into another
// provider's row does not open there.
std::string secret_binding(std::string_view provider_id) {
  return fmt::format("oauth_provider:{}", provider_id);
}

}  // namespace

Result<std::string> seal_client_secret(const secrets::MasterKey& key, std::string_view provider_id,
                                       std::string_view secret) {
  return secrets::seal_setting_value(key, secret_binding(provider_id), secret);
}

Result<std::string> open_client_secret(const secrets::MasterKey& key, std::string_view provider_id,
                                       std::string_view stored) {
  return secrets::open_setting_value(key, secret_binding(provider_id), stored);
}

}  // namespace mendavor::sign_in
