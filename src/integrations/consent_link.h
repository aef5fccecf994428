// Small helpers of the PSD2 consent flow: hex and percent encoding, the random state token and
// the Tink consent link.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "integrations/integration_error.h"
#include "integrations/provider_http.h"  // percent_encode

namespace mendavor::integrations {

// Each byte as two lower-case hexadecimal digits, in order ({0, 15, 255} gives "000fff").
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);

// 32 bytes from the operating system's random source as 64 hexadecimal characters.
// Failure: Crypto when the random source fails.
IntegrationResult<std::string> generate_state_token();

// The Tink client settings the consent link needs.
struct TinkLinkSettings {
  std::string link_base;  // inserted unchanged, e.g. "https://link.tink.com/1.0/transactions/connect-accounts"
  std::string client_id;
};

// link_base + "/authorize/?client_id=" + client_id + "&redirect_uri=" + redirect + "&market=" +
// market + "&state=" + state + "&scope=accounts:read,transactions:read", the four values
// percent-encoded.
std::string build_tink_authorize_url(const TinkLinkSettings& client, std::string_view state,
                                     std::string_view redirect_uri, std::string_view market);

}  // namespace mendavor::integrations
