// The one selection rule of bulk edit (the preview counts the lines that the apply changes) and
// the lookup of a VAT code's two booking accounts. Every statement is built from fixed clauses
// and binds the filter's values, as text, in the order the clauses name them.
//
// The functions run on the pool or inside the apply's transaction (Db: storage::Pool or
// storage::DbTransaction); thread-safe as their Db is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/routes/bulk_edit/bulk_records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::api::bulk_edit {

struct BulkSelection {
  std::int64_t tx_count = 0;      // bookings with at least one selected line
  std::int64_t line_count = 0;    // selected lines
  std::int64_t closed_count = 0;  // selected lines whose booking lies in a closed period
  std::vector<BulkSampleRow> lines;  // newest booking date first, then higher id, then line number
};

// Appends " AND t.<column> = ?"-style clauses for the set criteria of `filter` (journal, first
// and last date, fiscal year, relation; not the account) and their values, in that order. The
// clauses name the bookings table as "t".
void push_bulk_filter_clauses(std::string& sql, std::vector<std::string>& values, const BulkFilter& filter);

// The values of push_bulk_filter_clauses (and what precedes them) as statement parameters: every
// one bound as text, in order.
storage::Params params_of(const std::vector<std::string>& values);

// The company's lines that `filter` selects: the counts, and the first `limit` lines (none for a
// limit below 1). Failure: Storage with the database's text.
template <class Db>
Result<BulkSelection> select_bulk_lines(Db& db, std::string_view company_id, const BulkFilter& filter,
                                        std::int64_t limit);

// (to-pay account, to-claim account) of the company's VAT code `code`. Failure: Validation
// "error.bulk_edit.vat_code_missing|code={code}" when the company has no such code; Storage.
using VatCodeAccounts = std::pair<std::optional<std::string>, std::optional<std::string>>;
template <class Db>
Result<VatCodeAccounts> vat_code_accounts(Db& db, std::string_view company_id, std::string_view code);

// How many of the company's margin goods were sold or bought within the filter's dates and year
// (its account, journal and relation play no part): what a margin recompute would look at.
// Failure: Storage.
Result<std::int64_t> count_margin_goods(storage::Pool& pool, std::string_view company_id, const BulkFilter& filter);

}  // namespace mendavor::api::bulk_edit
