// IntegrationUpdate: the body of the integration update route. Every field is optional (absent or
// null: left as it is), except that `sync_journal_id` given as null clears the journal
// (`clear_sync_journal`); keys outside the list are ignored, a key given twice is refused.
// `credentials` holds secrets in clear: the route seals them before storing and never echoes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::integrations {

struct IntegrationUpdate {
  std::optional<std::string> name;
  std::optional<bool> enabled;
  std::optional<bool> sandbox;
  std::optional<json::Value> credentials;
  std::optional<json::Value> config;
  std::optional<std::string> sync_journal_id;
  bool clear_sync_journal = false;  // `sync_journal_id` was sent as null
  std::optional<std::int64_t> sync_interval_minutes;
};

// The configuration keys that hold an address of the provider: where its requests go (the shop,
// the CRM's domain, the test stub) or where its consent sends the browser back.
inline constexpr std::array<std::string_view, 5> kAddressConfigKeys = {"shop_url", "shop_domain", "company_domain",
                                                                       "mock_base_url", "redirect_uri"};

// True when `after` adds, removes or changes any of kAddressConfigKeys against `before` (a value
// that is not an object has none of them). Stored credentials belong to the address they were
// entered for: an update that moves it must not carry them along.
bool changes_address(const json::Value& before, const json::Value& after);

}  // namespace mendavor::integrations

namespace mendavor::json {
MENDAVOR_JSON_RECORD(integrations::IntegrationUpdate);
}  // namespace mendavor::json
