// The one check every booking passes before any route writes it into the books: its shape and
// totals, its amounts, its year and period, and that everything it names exists in its company.
// A booking that passes can be placed by every report and written into the audit file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/result.h"
#include "core/value_checks.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage
namespace mendavor::ledger {

struct BookingRules {
  // The year-end close writes its own bookings into the year it closes, whose periods it closes.
  bool into_closed_period = false;
};

// One thing wrong with a booking, named by the field that holds it ("lines[1].account_id") and
// the value sent there.
struct BookingProblem {
  std::size_t booking = 0;          // index into the checked list
  std::optional<std::size_t> line;  // index into the booking's lines
  std::string field;
  std::string value;
  std::string key;      // "error.booking.unknown_account"
  std::string message;  // "account '9999' does not exist"

  // Validation with the key and its parameters field and value: a 400 naming both. `where` goes
  // before the field when the booking is one of many ("entries[2].").
  DomainError error(std::string_view where = {}) const;
};

// The places a booking's base-currency amounts may have.
inline constexpr int kBaseCurrencyDecimals = 2;
// The digits before the point an amount may have: the audit file holds amounts of twenty digits,
// two of them decimals, and every booking must fit the audit file of its year.
inline constexpr int kAmountIntegerDigits = 18;
// The fiscal years the books (and the audit file's dates) can hold.
inline constexpr std::int32_t kFirstFiscalYear = kFirstBookYear;
inline constexpr std::int32_t kLastFiscalYear = kLastBookYear;

// What each booking of `bookings` (all of `company_id`) names and the company does not have: its
// journal, the ledger account and relation of each line, its currency (the base currency or a
// stored one). In booking order, then journal, currency, then line order. Each distinct value is
// looked up once, so a large import costs one indexed query per few hundred values. Storage.
Result<std::vector<BookingProblem>> find_reference_problems(storage::Pool& pool, std::string_view company_id,
                                                            std::span<const Transaction> bookings);
Result<std::vector<BookingProblem>> find_reference_problems(storage::DbTransaction& db, std::string_view company_id,
                                                            std::span<const Transaction> bookings);

// The whole check of one booking, in this order: its shape and balance (validate_transaction),
// its fiscal year (1900 to 9999), its period (1 to 12, or a period above 12 the company has for
// that year), its date inside that year, its period the one its date falls in by the company's
// fiscal calendar (ledger/fiscal_calendar.h: label_fits_period, so period 0 on a day of the
// year's first period and a period above 12 on a day of its last, or a stored period of its own
// label that holds the date), the references above, its amounts (not every line zero; no more
// places than its currency has, base amounts two and balanced; at most kAmountIntegerDigits
// before the point), and last the closed-period rule. The first failure: Validation (naming field
// and value), NotBalanced, PeriodClosed, Storage. Run it inside the write transaction that writes
// the booking, so that nothing it looked up can go meanwhile.
Result<void> check_booking(storage::DbTransaction& db, const Transaction& booking, BookingRules rules = {});
Result<void> check_booking(storage::Pool& pool, const Transaction& booking, BookingRules rules = {});

// An entry of a request of many bookings that one stored booking of the company repeats.
struct RepeatedEntry {
  std::size_t entry = 0;        // index into the request's entries
  std::int64_t booking_id = 0;  // the stored booking it repeats
};

// The refusal of a request of many bookings whose entries repeat stored ones, so that a request
// sent twice books once: Conflict "error.booking.already_booked|entries=0,2&bookings=5,7" (409),
// nothing written; `force=true` books them anyway. REQUIRES: `repeated` is not empty.
DomainError already_booked(std::span<const RepeatedEntry> repeated);

}  // namespace mendavor::ledger
