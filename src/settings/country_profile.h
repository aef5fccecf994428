// Country profiles: what the system offers for a company's country (`country_code`), a fixed
// table built into the server and read only by the client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/pool.h"

namespace mendavor::settings {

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
  std::string code;
  std::string name;
  std::string status;
};

// A company's country: its `country_code` setting (else `default`'s, else "NL") upper-cased as
// stored, the profile of that value, and the countries a client may offer.
struct CompanyCountry {
  std::string company_id;
  std::string active_country_code;
  CountryProfile profile;
  std::vector<AvailableCountry> available;
};

// The profile of any text: Unicode White_Space trimmed, then upper-cased by the full Unicode case
// mapping; NL, BE, DE, FR, GB (also UK) and US have their own profile, anything else the neutral
// fallback whose code and name are the normalised text. Never fails. Thread-safe.
CountryProfile country_profile(std::string_view code);

// The countries a client may offer, in display order ("UK" is not among them).
std::vector<AvailableCountry> available_countries();

// The country of `company_id` (a company the caller reaches). Never fails.
CompanyCountry company_country(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::settings
