// The chart-of-accounts template format: a ready-made chart of ledger accounts with its journals
// for one line of business, read from JSON files (built in, or laid in a local folder) and written
// back to clients in the same form.
//
// Reading rules, the same for every record here: keys in any order; unknown keys skipped whatever
// their value; a known key given twice, a missing required key, a null required value or list, or
// a value of the wrong JSON kind refuses the whole file. Nothing else is validated: not the shape
// of ids, not their uniqueness, not the `account_type` and `journal_type` words (apply turns them
// into the database's kinds), not `schema_version`, `country` or `icon`.
//
// Writing: keys in declaration order; absent optional values are left out (never null); lists are
// always written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec_fwd.h"
#include "json/error.h"

namespace mendavor::coa {

// A text in Dutch and optionally English, German and French. Nothing chooses or falls back
// between the languages: every reader gets all of them.
struct I18nString {
  std::string nl;
  std::optional<std::string> en;
  std::optional<std::string> de;
  std::optional<std::string> fr;

  friend bool operator==(const I18nString&, const I18nString&) = default;
};

struct TemplateAccount {
  std::string id;  // the account number as text; leading zeros count
  I18nString description;
  std::string account_type;  // "Balance" or "ProfitLoss", held as given
  std::optional<std::string> default_vat_code;
  std::optional<std::string> rgs_code;
  std::optional<std::string> category;

  friend bool operator==(const TemplateAccount&, const TemplateAccount&) = default;
};

struct TemplateJournal {
  std::string id;
  std::string description;   // one language only
  std::string journal_type;  // a JournalType name, held as given

  friend bool operator==(const TemplateJournal&, const TemplateJournal&) = default;
};

struct Template {
  std::string schema_version;
  std::string id;  // the key of the catalogue; matched byte for byte
  I18nString name;
  I18nString description;
  std::optional<std::string> icon;
  std::string country;
  std::optional<std::int32_t> tax_year_min;
  std::vector<std::string> branches;
  std::vector<TemplateAccount> accounts;
  std::vector<TemplateJournal> journals;
  std::vector<std::string> default_widgets;
  std::optional<std::string> extends;  // reserved: held and written back, never followed

  friend bool operator==(const Template&, const Template&) = default;
};

// What the template list answers for one template.
struct TemplateSummary {
  std::string id;
  I18nString name;
  I18nString description;
  std::optional<std::string> icon;  // written as null when absent
  std::string country;
  std::optional<std::int32_t> tax_year_min;  // written as null when absent
  std::vector<std::string> branches;
  std::uint64_t account_count = 0;
  std::uint64_t journal_count = 0;
};

// The counts of one application of a template to a company.
struct ApplyResult {
  std::uint64_t accounts_created = 0;
  std::uint64_t accounts_skipped_existing = 0;
  std::uint64_t journals_created = 0;
  std::uint64_t journals_skipped_existing = 0;
  std::uint64_t vat_codes_created = 0;
  std::uint64_t vat_codes_skipped_existing = 0;
  std::vector<std::string> default_widgets;  // copied from the template, stored nowhere

  friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};

// Reads one template file: one JSON object, followed by nothing but JSON white space (a second
// value or a byte-order mark refuses it). Failure: the JSON reader's error, whose describe() names
// the fault with its line and column.
std::expected<Template, json::Error> read_template(std::string_view text);

// One summary per template, in the input order. Never fails.
std::vector<TemplateSummary> template_summaries(std::span<const Template> templates);

}  // namespace mendavor::coa

namespace mendavor::json {

MENDAVOR_JSON_RECORD(coa::I18nString);
MENDAVOR_JSON_RECORD(coa::TemplateAccount);
MENDAVOR_JSON_RECORD(coa::TemplateJournal);
MENDAVOR_JSON_RECORD(coa::Template);
MENDAVOR_JSON_RECORD(coa::TemplateSummary);
MENDAVOR_JSON_RECORD(coa::ApplyResult);

}  // namespace mendavor::json
