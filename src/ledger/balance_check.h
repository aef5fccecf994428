// The integrity check of one company's books: every booking line's amount, debit against credit,
// also in the base-currency amounts the trial balance adds up, and the rows that name what the
// company does not have (lines on accounts without a ledger row, bookings in journals without a
// row, lines naming a relation that does not exist), which no report can place. Shared by the
// daily check loop and the integrity API.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::ledger {

// An id that rows name while the table it points into has no row for it.
struct MissingReference {
  std::string id;
  std::int64_t count = 0;  // the lines (bookings, for a journal) that name it
};

// Rows of one kind that name something missing: how many, and the ids they name (by id, the first
// kListedReferences of them).
struct MissingReferences {
  static constexpr std::size_t kListedReferences = 50;

  std::int64_t count = 0;
  std::vector<MissingReference> listed;
};

struct CompanyBalance {
  Decimal debit;
  Decimal credit;
  Decimal difference;       // debit - credit over the lines' own amounts
  Decimal base_difference;  // the same over the base-currency amounts where a line has one
  MissingReferences lines_without_account;
  MissingReferences bookings_without_journal;
  MissingReferences lines_without_relation;  // a relation id that is absent or empty names none

  // Both differences zero and nothing missing.
  bool sound() const;
};

// Sums all lines of the company twice (amount, and base_amount where set; text that is no decimal
// counts as zero) and finds the rows naming what is missing, each kind in one statement by index.
// Records `integrity_last_check` (now, RFC 3339), `integrity_off_amount`,
// `integrity_base_off_amount` and the three counts (`integrity_lines_without_account`,
// `integrity_bookings_without_journal`, `integrity_lines_without_relation`) in the company's
// settings, and logs a WARN when the books are not sound. Failure: the database error.
Result<CompanyBalance> check_company_balance(storage::Pool& pool, std::string_view company_id);

// The outcome the last check recorded, from the company's own rows only (company `default`'s is
// never another company's): "" and "0" for a company never checked, and zero counts for one
// last checked before the counts were recorded. Stored text that is no decimal or count reads as
// zero (balanced). Never fails.
struct LastBalanceCheck {
  std::string last_check;
  std::string off_amount;
  bool balanced = true;
  std::string base_off_amount;
  std::int64_t lines_without_account = 0;
  std::int64_t bookings_without_journal = 0;
  std::int64_t lines_without_relation = 0;
  bool sound = true;
};
LastBalanceCheck last_balance_check(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::ledger
