// The request records of the bank routes (the upload's query, the profile save body, the
// dismissal body) and the JSON forms of what they answer (profiles, staged lines, the parsed file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_profiles.h"
#include "bank/bank_statement.h"
#include "bank/staging_store.h"
#include "json/codec_fwd.h"

namespace mendavor::api::bank_routes {

// POST /parse: every field optional text.
struct ParseQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> format;
  std::optional<std::string> account_iban;
};

// POST /staging/dismiss.
struct DismissBody {
  std::optional<std::string> company_id;
  std::vector<std::int64_t> ids;
};

// POST /profiles: a profile's fields but `is_builtin` (a saved profile never is one).
struct SaveProfileBody {
  bank::BankProfile profile;
};

// The answer of POST /parse: the whole file, every entry with its suggestions.
std::string statement_file_json(const bank::BankStatementFile& file);

}  // namespace mendavor::api::bank_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::bank_routes::ParseQuery);
MENDAVOR_JSON_RECORD(api::bank_routes::DismissBody);
MENDAVOR_JSON_RECORD(api::bank_routes::SaveProfileBody);
MENDAVOR_JSON_RECORD(bank::BankProfile);
MENDAVOR_JSON_RECORD(bank::StagingLine);

}  // namespace mendavor::json
