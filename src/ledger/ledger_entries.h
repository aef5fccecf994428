// The posted booking lines of one ledger account in one fiscal year, a page at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// One posted booking line with what the entries list shows of its booking.
struct LedgerEntry {
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
  std::string journal_id;
  std::string date;            // the booking's date, as stored
  std::string tx_description;  // the booking's description
  std::string description;     // the line's description
  std::string amount;          // the line's amount text as stored, in the booking's currency
  std::string debit_credit;    // "Debit" or "Credit", as stored
  std::optional<std::string> relation_id;
  std::optional<std::string> doc_ref;

  friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;
};

// The lines of `account_id` in the posted bookings (is_posted = 1) of `fiscal_year` of
// `company_id`, ordered by booking date, booking id and line number, at most page.per_page of them
// after (page - 1) * per_page of them (page 0 counts as 1; an offset past 64 bits reads as
// empty); `total` counts every matching line. An unknown account
// simply has no lines. The page is read before the count, as two statements without a common
// transaction. Failure: Storage with the database's text.
Result<PaginatedResult<LedgerEntry>> ledger_entries(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view account_id, std::int32_t fiscal_year,
                                                    const PageRequest& page);

}  // namespace mendavor::ledger
