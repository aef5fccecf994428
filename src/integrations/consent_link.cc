// PSD2 consent helpers.
#include "integrations/consent_link.h"

#include <array>

#include <fmt/format.h>

#include "crypto/random.h"

namespace mendavor::integrations {

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
  return crypto::to_hex(bytes);
}

IntegrationResult<std::string> generate_state_token() {
  std::array<std::uint8_t, 32> bytes{};
  if (auto drawn = crypto::random_bytes(bytes); !drawn) return fail(IntegrationError::crypto(drawn.error().message()));
  return bytes_to_hex(bytes);
}

std::string build_tink_authorize_url(const TinkLinkSettings& client, std::string_view state,
                                     std::string_view redirect_uri, std::string_view market) {
  return fmt::format(
      "{}/authorize/?client_id={}&redirect_uri={}&market={}&state={}&scope=accounts:read,transactions:read",
      client.link_base, percent_encode(client.client_id), percent_encode(redirect_uri), percent_encode(market),
      percent_encode(state));
}

}  // namespace mendavor::integrations
