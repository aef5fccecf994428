// Applying a bulk edit: move the selected lines to another account, move the lines of one VAT
// code's accounts to another code's accounts, attach one document to every selected booking, or
// recompute the margin scheme's monthly totals; then one audit entry.
//
// All or nothing: every check runs first (the target account, the closed periods of each account
// pair, the attachment's encoding and size), then the changes, the counts and the audit entry,
// all in one BEGIN IMMEDIATE transaction. Any refusal or failure leaves the data as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/routes/bulk_edit/bulk_records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::api::bulk_edit {

// An attachment's decoded content holds 1 to 26,214,400 bytes (25 MiB).
inline constexpr std::size_t kMaxAttachmentBytes = 26'214'400;

// Carries out `request.action` on `company_id` (already checked by the caller) for the session
// user `user_id` (none for an API key), and writes the audit entry. Failure: Validation
// "error.bulk_edit.target_account_missing|account_id=...", "error.bulk_edit.closed_periods_blocked",
// "error.bulk_edit.vat_code_missing|code=...", "error.bulk_edit.bad_base64|reason=...",
// "error.bulk_edit.empty_attachment", "error.bulk_edit.attachment_too_large"; Storage with the
// database's text; Internal when margin totals leave the decimal range.
Result<BulkApplyResponse> apply_bulk_action(storage::Pool& pool, std::string_view company_id,
                                            const std::optional<std::string>& user_id, const BulkRequest& request);

// Recomputes the `margin_period_totals` row of calendar month `month` of `year`: the purchase
// prices of the goods bought in it, the sale prices of the goods sold in it (status 'sold'), the
// margin and the VAT in it (margin x 21 / 121, unrounded; 0 for a margin of 0 or less). Prices are
// trimmed and read as decimals; unreadable ones count as 0. A month that is no calendar month is
// passed over. Failure: Storage when a statement fails; Internal when the sums leave the decimal
// range.
Result<void> recompute_margin_period(storage::DbTransaction& db, std::string_view company_id, std::int32_t year,
                                     std::int32_t month);

}  // namespace mendavor::api::bulk_edit
