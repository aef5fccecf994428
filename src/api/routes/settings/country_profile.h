// Country profiles: what the system offers for a company's country (`country_code`), a fixed
// table built into the server and read only by the client.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::api::settings {

struct CountryProfile {
  std::string country_code;
  std::string country_name;
  std::string currency;
  std::string locale_default;
  std::string tax_module;
  std::string tax_module_status;  // "production", "planned" or "none"
  std::string audit_export;
  std::string audit_export_status;
  std::vector<std::string> legal_forms;
  std::string account_code_preset;
};

struct AvailableCountry {
  std::string_view code;
  std::string_view name;
  std::string_view status;
};

// The profile of any text: Unicode White_Space trimmed, then upper-cased by the full Unicode case
// mapping; NL, BE, DE, FR, GB (also UK) and US have their own profile, anything else the neutral
// fallback whose code and name are the normalised text. Never fails. Thread-safe.
CountryProfile country_profile(std::string_view code);

// The countries a client may offer, in display order ("UK" is not among them).
std::span<const AvailableCountry> available_countries();

}  // namespace mendavor::api::settings
