// The code lists of the XAF 3.2 schema: the ISO 3166 country codes and the ISO 4217 currency
// codes it enumerates, for the export's check of the values it would write.
#pragma once

#include <string_view>

namespace mendavor::xaf {

// Whether `code` is one of the schema's country codes (two upper-case letters, "NL").
bool is_schema_country_code(std::string_view code);

// Whether `code` is one of the schema's currency codes (three upper-case letters, "EUR").
bool is_schema_currency_code(std::string_view code);

}  // namespace mendavor::xaf
