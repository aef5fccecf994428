// The annual report configuration document: one JSON object holding a company's whole report
// configuration (sections, account placements, texts, stakeholders, profit shares, fixed assets,
// suggestion and exclusion rules), written by GET /config/export and read back, into the same or
// another company, by POST /config/import.
//
// Pure functions over values (no SQL); thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annual_report/fixed_assets.h"
#include "annual_report/sections.h"
#include "annual_report/stakeholders.h"
#include "coa/rule_exchange.h"
#include "json/value.h"

namespace mendavor::annual_report {

// An account placement, naming its section by local id and, as a fallback, by parent and label.
struct ConfigPlacement {
  std::optional<std::int64_t> section_local_id;
  std::optional<std::string> section_parent;
  std::optional<std::string> section_label;
  std::string account_id;
  std::optional<std::string> sub_label;
  std::int64_t sort_order = 0;
};

struct ConfigText {
  std::string key;
  std::string value;
};

// One stakeholder's share of a year, naming the stakeholder by its id in the document.
struct ConfigProfitShare {
  std::string stakeholder_id;
  std::int64_t fiscal_year = 0;
  std::string share_pct = "0";
  std::string fixed_interest_amount = "0";
  std::optional<std::string> notes;
};

// The configuration's eight kinds. A section's `id` is its `local_id` in the document, which names
// it inside the document only. The sections', stakeholders' and assets' company_id is not part of
// the document; the rules' ids and company_id neither.
struct AnnualReportConfig {
  std::vector<mendavor::annual_report::AnnualReportSection> sections;
  std::vector<ConfigPlacement> section_accounts;
  std::vector<ConfigText> texts;
  std::vector<mendavor::annual_report::Stakeholder> stakeholders;
  std::vector<ConfigProfitShare> profit_shares;
  std::vector<mendavor::annual_report::FixedAsset> fixed_assets;
  coa::RuleSet rules;
};

// The document: version 1, `exported_at`, the source company, the switch, then the eight arrays
// in the order of AnnualReportConfig (rules: suggestion_rules, then exclusion_rules). Every element's
// members in their fixed order; an empty optional as null; decimals as their stored texts.
std::string write_config_document(const AnnualReportConfig& config, std::string_view exported_at,
                                  std::string_view source_company_id, bool include_global_rules);

// The configuration a document holds, read leniently: each kind from its array (a missing member
// or one that is no array gives none), each element member by member, where a member that is
// missing or of another JSON type takes its default (texts: a JSON string; whole numbers: an
// integer within 64 bits, no fraction; switches: a boolean). Elements the import skips anyway are
// left out here: texts without key, stakeholders, profit shares and assets without id, profit
// shares without year (0, or one that no 32-bit year holds), placements without account, rules
// without prefix, section label or pattern. Not an object: nothing at all. Never fails.
AnnualReportConfig read_config_document(const json::Value& document);

// The company a document names: its `source_company_id` when that is a string.
std::optional<std::string> document_source_company(const json::Value& document);

}  // namespace mendavor::annual_report
