// Bookings made from a few fields: the rows of a batch (a purchase or a sale with its VAT split
// off) and the quick booking of one income or expense. Both build an ordinary booking and book it
// on the posting road (posting/post_booking.h) like every booking path.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"
#include "posting/duplicate_search.h"

namespace mendavor::bookings {

using posting::DuplicateWarning;

// --- VAT split -------------------------------------------------------------------------------

struct VatSplit {
  Decimal vat;
  Decimal net;
};

// The VAT contained in `gross` at `rate` percent: vat = gross × rate ÷ (100 + rate) rounded to two
// decimals, ties to the even cent; net = gross − vat exactly (no second rounding, so net + vat
// always equals gross). Rate 0: vat 0, net = gross. Nothing when the arithmetic leaves the
// exact-decimal range.
std::optional<VatSplit> split_vat_inclusive(const Decimal& gross, std::uint8_t rate);

// --- batch rows ------------------------------------------------------------------------------

// One row of a batch booking, as the request sends it.
struct BatchRow {
  std::string date;
  std::string journal_id;
  std::string description;
  std::string expense_account_id;
  std::string counter_account_id;
  std::string amount;
  std::optional<std::uint8_t> vat_rate;
  std::optional<std::string> vat_account_id;
  std::optional<std::string> kind;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
};

// The booking of one row in `company_id`: cost/revenue line (net), a "BTW {rate}%" line when a rate
// above 0 is given, and the counter line (gross); a purchase debits the cost and VAT, a sale
// ("sales"/"verkoop", any ASCII case) credits them. Failure: the row's refusal text ("invalid date
// '...': ...", "invalid amount '...': ...", "amount must be positive", "journal_id required",
// "expense_account_id required", "counter_account_id required", "vat_account_id required when
// vat_rate is set", "amount out of range").
std::expected<Transaction, std::string> batch_row_to_transaction(std::string_view company_id, const BatchRow& row);

struct BatchRowResult {
  std::size_t index = 0;
  std::optional<std::int64_t> id;  // set when stored
  std::string date;                // the booking date of a stored row
  std::string error;               // the refusal of a failed row
  // Set only when the approval engine failed on the stored row: whether it is still posted.
  std::optional<bool> posted_after_failure;
};

// Books each row in order, each in its own database transaction, then runs the approval rules on
// it (approvals::approve_new_booking: only a failing engine is reported, per row). A refused row never stops or undoes
// the others. Unless `force`, a batch of which a row is booked already books nothing (refuse_repeated_entries: 409
// naming the rows), so that a batch sent twice books once. Failure: that refusal; Storage.
Result<std::vector<BatchRowResult>> book_batch(const ledger::Books& storage, std::string_view company_id,
                                               std::span<const BatchRow> rows, bool force,
                                               const approvals::Requester& requester);

// --- quick booking ---------------------------------------------------------------------------

struct QuickBooking {
  std::string kind;  // "income" or "expense"
  std::string amount_inc_vat;
  std::uint8_t vat_rate = 0;
  std::string date;
  std::optional<std::string> description;
  std::string category_account_id;
  std::string payment_account_id;
  std::optional<std::string> relation_id;
};

struct QuickBooked {
  std::int64_t id = 0;
  Decimal vat_amount;
  Decimal net_amount;
  std::optional<std::string> vat_account;
  // Set only when the approval engine failed: whether the booking is still posted.
  std::optional<bool> posted_after_failure;
};

// Validation "error.quickbook.invalid_kind" unless `kind` is exactly "income" or "expense".
Result<void> check_quick_kind(std::string_view kind);

// The VAT account for a quick booking: ledger::find_vat_account on the claim side (expense) or the
// pay side (income) for `rate` on `date`. Failure: Validation "error.quickbook.no_vat_code|rate=R"
// when the company has no code of the rate, "error.quickbook.no_vat_account|rate=R&vat_code=C&
// column=to_claim_account_id" (or to_pay_account_id) when its codes of the rate (C the first by
// id) name no account of that side; Storage.
Result<std::string> find_quick_vat_account(storage::Pool& pool, std::string_view company_id, bool expense,
                                           std::uint8_t rate, std::string_view date);

// Booked, or nothing stored because earlier bookings look like this one.
using QuickOutcome = std::variant<DuplicateWarning, QuickBooked>;

// Books the quick booking in `company_id` (checked by the caller): journal "INKOOP" or "VERKOOP",
// the VAT split out on the account of find_quick_vat_account (a VAT amount without one is
// refused), then the approval rules (approvals::approve_new_booking: a failing engine holds the
// booking, or it says it stays posted). Unless `force`, a booking that passes the check but looks
// like an earlier one (posting::find_duplicate_candidates) is not stored and answers DuplicateWarning: a
// warning the user confirms, never a refusal, as two equal receipts of one day are real. Failure,
// nothing stored: Validation "error.quickbook.invalid_kind", "...invalid_amount", "...amount_zero",
// "...vat_rate_too_high", "...invalid_date", the refusals of find_quick_vat_account; Storage; the
// refusals of ledger::create_transaction.
Result<QuickOutcome> quick_book(const ledger::Books& storage, std::string_view company_id, const QuickBooking& request,
                                bool force, const approvals::Requester& requester);

}  // namespace mendavor::bookings
