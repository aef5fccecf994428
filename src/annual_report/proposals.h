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

// For every ledger account (by id), the first source that names a section of the company of the
// account's own kind: its RGS code ("high"), else its category ("medium"), else the best
// suggestion rule ("medium" for a company rule, "low" for a global one, which must agree with the
// place the chart gives the account), else that place itself (by the chart's category "medium",
// by its number range "low"), else, for an account the chart does not place, its description
// keywords ("low"). A balance account never goes to a profit-and-loss section nor the other way,
// the chart's place keeps an account on its side of the sheet (VAT payable with the debts, input
// VAT with the receivables) and in its group (wages with the personnel or general costs, never
// with transport), and no account goes to a calculated row. Among sections of equal labels the
// first in tree order that fits stands. Accounts without a proposal are left out.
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
// the company that may hold the account (the first of equal labels; the keywords name
// profit-and-loss sections, so never for a balance account), unless the account is already placed
// there; by the
// absolute balance of `fiscal_year` (the current UTC year when none), largest first, accounts of
// equal size in id order.
Result<Reclassifications> propose_reclassifications(storage::Pool& pool, std::string_view company_id,
                                                    std::optional<std::int32_t> fiscal_year);

struct AssignmentCounts {
  std::int64_t added = 0;
  std::int64_t already_mapped = 0;
  std::int64_t no_match = 0;
};

// Places every account not yet placed anywhere, in one transaction, in the section that
// suggest_sections proposes for it; an account without a proposal is counted, not placed.
Result<AssignmentCounts> assign_sections_automatically(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::annual_report
