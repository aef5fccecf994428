// The records of the annual report module: the query strings and bodies its routes read (but those
// of the fixed assets and the stakeholders), and the JSON forms of the section and
// account-placement records they answer. A `company_id` that is
// absent (or null) means company `default`; one that is given is used exactly as sent, even empty.
// Body records are also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annual_report/sections.h"
#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::CreateSectionBody;
using mendavor::annual_report::ReorderItem;
using mendavor::annual_report::UpdateSectionBody;

// ---- sections

// GET /sections
struct SectionListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> parent;  // compared as sent
};

// POST /sections/reorder
struct ReorderBody {
  std::optional<std::string> company_id;
  std::vector<ReorderItem> items;
};

// ---- account placement

// GET /sections/accounts
struct SectionAccountsQuery {
  std::int64_t section_id = 0;
  std::optional<std::string> company_id;
};

// DELETE /sections/accounts/delete
struct RemoveSectionAccountQuery {
  std::int64_t section_id = 0;
  std::string account_id;
  std::optional<std::string> company_id;
};

// POST /sections/accounts
struct AddSectionAccountBody {
  std::optional<std::string> company_id;
  std::int64_t section_id = 0;
  std::string account_id;
  std::optional<std::string> sub_label;    // null when absent
  std::optional<std::int64_t> sort_order;  // 0 when absent
};

// One element of `mappings`; its company is the body's when absent.
struct BulkMappingItem {
  std::int64_t section_id = 0;
  std::optional<std::string> company_id;
  std::string account_id;
  std::optional<std::string> sub_label;
  std::optional<std::int64_t> sort_order;
};

// POST /sections/accounts/bulk
struct BulkMappingBody {
  std::optional<std::string> company_id;
  std::vector<BulkMappingItem> mappings;
};

// ---- texts and the template

// POST /texts
struct UpsertTextBody {
  std::optional<std::string> company_id;
  std::string key;
  std::string value;
};

// GET /text-defaults
struct TextDefaultsQuery {
  std::string legal_form;
};

// POST /apply-template
struct ApplyTemplateQuery {
  std::string legal_form;
  std::optional<std::string> company_id;
};

// ---- proposals and multi-year figures

// POST /auto-assign-mappings: an object (other keys ignored) or an array of exactly one element.
struct AutoAssignBody {
  std::optional<std::string> company_id;
};

// GET /multi-year
struct MultiYearQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;  // the current UTC year when absent
  std::optional<std::int32_t> years;        // 5 when absent; 2..10, else refused
};

// ---- the data set (GET /generate) and its PDF (GET /pdf)

struct AnnualReportQuery {
  std::optional<std::string> company_id;        // "default" when absent
  std::int32_t fiscal_year = 0;                 // required
  std::optional<bool> post_result_destination;  // false when absent
  std::optional<bool> exclude_result_accounts;  // false when absent
};

// ---- the configuration's export and import

// GET /config/export
struct ConfigExportQuery {
  std::optional<std::string> company_id;
  std::optional<bool> include_global_rules;  // exactly "true" or "false"; false when absent
};

// POST /config/import
struct ConfigImportBody {
  std::optional<std::string> company_id;  // the document's source_company_id, else `default`, when absent
  std::string mode = "merge";             // "replace" empties the company's configuration first
  json::Value data;                       // the document; any JSON value
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::SectionListQuery);
MENDAVOR_JSON_RECORD(annual_report::CreateSectionBody);
MENDAVOR_JSON_RECORD(annual_report::UpdateSectionBody);
MENDAVOR_JSON_RECORD(annual_report::ReorderItem);
MENDAVOR_JSON_RECORD(api::annual_report::ReorderBody);
MENDAVOR_JSON_RECORD(api::annual_report::SectionAccountsQuery);
MENDAVOR_JSON_RECORD(api::annual_report::RemoveSectionAccountQuery);
MENDAVOR_JSON_RECORD(api::annual_report::AddSectionAccountBody);
MENDAVOR_JSON_RECORD(api::annual_report::BulkMappingItem);
MENDAVOR_JSON_RECORD(api::annual_report::BulkMappingBody);
MENDAVOR_JSON_RECORD(api::annual_report::UpsertTextBody);
MENDAVOR_JSON_RECORD(api::annual_report::TextDefaultsQuery);
MENDAVOR_JSON_RECORD(api::annual_report::ApplyTemplateQuery);
MENDAVOR_JSON_RECORD(api::annual_report::AutoAssignBody);
MENDAVOR_JSON_RECORD(api::annual_report::MultiYearQuery);
MENDAVOR_JSON_RECORD(api::annual_report::AnnualReportQuery);
MENDAVOR_JSON_RECORD(api::annual_report::ConfigExportQuery);
MENDAVOR_JSON_RECORD(api::annual_report::ConfigImportBody);
// The answers: every member written, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::AnnualReportSection);
MENDAVOR_JSON_RECORD(annual_report::SectionAccount);

}  // namespace mendavor::json
