// Bulk edit of booking lines: the one selection rule (the preview counts the lines that the apply
// changes), the lookup of a VAT code's two booking accounts, and the apply: move the selected
// lines to another account, move the lines of one VAT code's accounts to another code's accounts,
// attach one document to every selected booking, or recompute the margin scheme's monthly totals;
// then one audit entry.
//
// Every statement is built from fixed clauses and binds the filter's values, as text, in the order
// the clauses name them. The selection functions run on the pool or inside the apply's transaction
// (Db: storage::Pool or storage::DbTransaction); thread-safe as their Db is.
//
// The apply is all or nothing: every check runs first (the target account, the closed periods of
// each account pair, the attachment's encoding and size), then the changes, the counts and the
// audit entry, all in one BEGIN IMMEDIATE transaction. Any refusal or failure leaves the data as
// it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bookings/bulk_edit_records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::bookings {

// An attachment's decoded content holds 1 to 26,214,400 bytes (25 MiB).
inline constexpr std::size_t kMaxAttachmentBytes = 26'214'400;

struct BulkSelection {
  std::int64_t tx_count = 0;         // bookings with at least one selected line
  std::int64_t line_count = 0;       // selected lines
  std::int64_t closed_count = 0;     // selected lines whose booking lies in a closed period
  std::vector<BulkSampleRow> lines;  // newest booking date first, then higher id, then line number
};

// What an apply did.
struct BulkEditOutcome {
  std::string status = "applied";  // or "no_match"
  std::int64_t affected_transactions = 0;
  std::int64_t affected_lines = 0;
  std::optional<std::string> note;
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

// The number of lines a preview shows.
inline constexpr std::int64_t kBulkSampleLines = 50;

// The preview of `action` on the lines `filter` selects in `company_id`: for a margin recompute
// only the goods it would look at (as the transaction count); for a VAT code change the lines of
// the from code's to-pay account (the filter's own account criterion plays no part); else the
// filter's lines. Failure: those of the selection and of vat_code_accounts.
Result<BulkPreview> preview_bulk_action(storage::Pool& pool, std::string_view company_id, const BulkFilter& filter,
                                        const BulkAction& action);

// Carries out `action` on the lines `filter` selects in `company_id` (already checked by the
// caller) for the session user `user_id` (none for an API key), and writes the audit entry, whose
// details hold `filter_json` (the filter as the caller renders it) as their "filter". Failure:
// Validation "error.bulk_edit.target_account_missing|account_id=...",
// "error.bulk_edit.closed_periods_blocked", "error.bulk_edit.vat_code_missing|code=...",
// "error.bulk_edit.bad_base64|reason=...", "error.bulk_edit.empty_attachment",
// "error.bulk_edit.attachment_too_large"; Storage with the database's text; Internal when margin
// totals leave the decimal range.
Result<BulkEditOutcome> apply_bulk_action(storage::Pool& pool, std::string_view company_id,
                                          const std::optional<std::string>& user_id, const BulkFilter& filter,
                                          const BulkAction& action, std::string_view filter_json);

// Recomputes the `margin_period_totals` row of calendar month `month` of `year`: the purchase
// prices of the goods bought in it, the sale prices of the goods sold in it (status 'sold'), the
// margin and the VAT in it (margin x 21 / 121, unrounded; 0 for a margin of 0 or less). Prices are
// trimmed and read as decimals; unreadable ones count as 0. A month that is no calendar month is
// passed over. Failure: Storage when a statement fails; Internal when the sums leave the decimal
// range.
Result<void> recompute_margin_period(storage::DbTransaction& db, std::string_view company_id, std::int32_t year,
                                     std::int32_t month);

}  // namespace mendavor::bookings
