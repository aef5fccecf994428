// The open foreign-currency items of a company at the end of a period and their value at the
// exchange rate of a day: the shared core of the revaluation preview and its booking.
//
// An item is every line on a receivable ("13...") or payable ("16...") account with the same
// relation, invoice reference and booking currency (other than the base currency), booked up to
// the period; invoices and their payments so net out. Its open amount is debits minus credits
// (credits minus debits on a payable), valued again at the newest rate to the base currency on
// or before the rate date (else the inverted opposite rate, 8 places). What earlier revaluation
// bookings still in the books have booked for the item counts as already booked, so each change
// in value is booked once. Thread-safe (the pool is); reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::currency {

struct RevaluationItem {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  std::string currency;
  Decimal original_amount;  // open, in `currency`, unrounded
  Decimal historical_base;  // open base as booked (2 places) plus earlier revaluations
  Decimal current_base;     // original_amount x rate, 2 places
  Decimal delta;            // current_base - historical_base

  // A payable ("16..."): its value grows with a positive delta, which is a loss.
  bool is_payable() const { return account_id.starts_with("16"); }
};

// The rate date of a revaluation: `as_of` read as an ISO date when sent, else the last day of the
// company's fiscal period `period` of `year` (ledger::period_days); the period is checked after
// `as_of` and before the year.
// Failure: Validation "Invalid as_of: {reader's message}"; "error.invalid_period|period={p}" outside
// 1 to 12; "error.invalid_date" when the end date of `year` cannot be formed (years 1 to 9999);
// Storage.
Result<Date> revaluation_date(storage::Pool& pool, std::string_view company_id, std::int32_t year, std::uint8_t period,
                              const std::optional<std::string>& as_of);

// The items whose value moved by at least 0.01, ordered by account, invoice reference, relation
// and currency. Groups without a rate are left out. REQUIRES: 1 <= period <= 12.
// Failure: Validation "error.currency.amount_out_of_range" when a sum or product leaves the
// decimal range; Storage.
Result<std::vector<RevaluationItem>> compute_revaluation_items(storage::Pool& pool, std::string_view company_id,
                                                               std::int32_t year, std::uint8_t period,
                                                               const Date& rate_date);
// The same inside a transaction the caller holds (the booking computes under its write lock).
Result<std::vector<RevaluationItem>> compute_revaluation_items(storage::DbTransaction& db, std::string_view company_id,
                                                               std::int32_t year, std::uint8_t period,
                                                               const Date& rate_date);

// The sum of the items' deltas. Failure: Validation "error.currency.amount_out_of_range" when it
// leaves the decimal range.
Result<Decimal> total_delta(const std::vector<RevaluationItem>& items);

}  // namespace mendavor::currency
