// The records of the annual report module: the query strings and bodies its routes read, and the
// JSON forms of the section and account-placement records they answer. A `company_id` that is
// absent (or null) means company `default`; one that is given is used exactly as sent, even empty.
// Body records are also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annual_report/sections.h"
#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::ReorderItem;
using mendavor::annual_report::UpdateSectionBody;

// ---- sections

// GET /sections
struct SectionListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> parent;  // compared as sent
};

// POST /sections
struct CreateSectionBody {
  std::optional<std::string> company_id;
  std::string parent;
  std::string label;
  std::optional<std::int64_t> sort_order;         // 0 when absent
  std::optional<bool> show_detail;                // true when absent
  std::optional<bool> calculated;                 // false when absent
  std::optional<std::string> calculated_formula;  // null when absent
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

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::SectionListQuery);
MENDAVOR_JSON_RECORD(api::annual_report::CreateSectionBody);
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
// The answers: every member written, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::AnnualReportSection);
MENDAVOR_JSON_RECORD(annual_report::SectionAccount);

}  // namespace mendavor::json
