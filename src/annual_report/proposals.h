// The annual report's proposals over a company's ledger accounts and section tree: the section
// each account's RGS code, category or suggestion rule proposes, the reclassifications that
// description keywords propose with the year's balance, and the automatic assignment of the
// accounts not yet placed. Only the assignment writes.
//
// Each takes the company the caller has already been allowed to act on; thread-safe. Failure:
// Storage with SQLite's text; the assignment also Validation "error.annual_report.no_sections".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annual_report/proposal_store.h"
#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

struct SectionSuggestion {
  std::string account_id;
  store::LabeledSection section;
  std::string confidence;  // "high", "medium" or "low"
  std::string reason;
};

// For every ledger account (by id), the first source that names a section of the company: its RGS
// code ("high"), else its category ("medium"), else the best suggestion rule ("medium" for a
// company rule, "low" for a global one; when its label names no section, no proposal). Among
// sections of equal labels the first in tree order stands. Accounts without a proposal are left out.
Result<std::vector<SectionSuggestion>> suggest_sections(storage::Pool& pool, std::string_view company_id);

struct Reclassification {
  std::string account_id;
  std::string description;
  std::string account_type;
  Decimal balance;                                 // debit minus credit of the year's posted lines
  Decimal balance_abs;                             // its size, by which the list is ordered
  std::optional<std::int64_t> current_section_id;  // none when the account is not placed
  std::optional<std::string> current_section_label;
  store::LabeledSection suggested;
  std::string keyword;
};

struct Reclassifications {
  std::int32_t fiscal_year = 0;
  std::int64_t count = 0;
  std::vector<Reclassification> items;
};

// The accounts whose description holds a keyword of the description table that names a section of
// the company (the first of equal labels), unless the account is already placed there; by the
// absolute balance of `fiscal_year` (the current UTC year when none), largest first, accounts of
// equal size in id order.
Result<Reclassifications> propose_reclassifications(storage::Pool& pool, std::string_view company_id,
                                                    std::optional<std::int32_t> fiscal_year);

struct AssignmentCounts {
  std::int64_t added = 0;
  std::int64_t already_mapped = 0;
  std::int64_t no_match = 0;
};

// Places every account not yet placed anywhere, in one transaction, in the section that the first
// of its RGS code, its description keywords and its number class to give a label names (the last
// of equal labels); an account whose label names no section is counted, not placed.
Result<AssignmentCounts> assign_sections_automatically(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::annual_report
