// The section tree of a company's annual report: sections hang directly under one of seven fixed
// root keys (they never nest), and ledger accounts are placed in sections, at most one section per
// account and company. The records here are the rows of `annual_report_sections` and
// `annual_report_section_accounts` as the routes answer them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::annual_report {

// The root keys, in the order the report shows its blocks (and the parent check lists them).
inline constexpr std::array<std::string_view, 7> ROOT_KEYS = {
    "balance_assets", "balance_liabilities", "pl_revenue", "pl_cost_of_sales", "pl_expenses", "pl_financial", "pl_tax",
};

struct AnnualReportSection {
  std::int64_t id = 0;
  std::string company_id;
  std::string parent;  // one of ROOT_KEYS
  std::int64_t sort_order = 0;
  std::string label;
  bool show_detail = true;
  bool calculated = false;
  // Free text describing a calculated row; stored as sent, never evaluated.
  std::optional<std::string> calculated_formula;
};

// One account placed in a section.
struct SectionAccount {
  std::int64_t section_id = 0;
  std::string company_id;
  std::string account_id;  // as the client sent it, not trimmed
  std::optional<std::string> sub_label;
  std::int64_t sort_order = 0;
};

// Passes when `parent` is one of ROOT_KEYS, compared byte for byte (no case folding, no trimming).
// Failure: Validation "Invalid parent '{parent}' (must be one of: balance_assets, ..., pl_tax)".
// No side effects; thread-safe.
Result<void> validate_section_parent(std::string_view parent);

// A new section as sent (POST /sections).
struct CreateSectionBody {
  std::optional<std::string> company_id;
  std::string parent;
  std::string label;
  std::optional<std::int64_t> sort_order;         // 0 when absent
  std::optional<bool> show_detail;                // true when absent
  std::optional<bool> calculated;                 // false when absent
  std::optional<std::string> calculated_formula;  // null when absent
};

// The changes to a stored section (PUT /sections/update): every field but `id` absent or null keeps the
// stored value.
struct UpdateSectionBody {
  std::int64_t id = 0;
  std::optional<std::string> company_id;
  std::optional<std::string> parent;
  std::optional<std::string> label;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> show_detail;
  std::optional<bool> calculated;
  std::optional<std::string> calculated_formula;
};

// One section's new sort order.
struct ReorderItem {
  std::int64_t id = 0;
  std::int64_t sort_order = 0;
};

}  // namespace mendavor::annual_report
