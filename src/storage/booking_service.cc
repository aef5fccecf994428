// Booking services: validation, the closed-period rule and the write in one transaction.
#include "storage/booking_service.h"

#include "core/validation.h"
#include "storage/booking_rows.h"
#include "storage/pool.h"

namespace mendavor::storage {
namespace {

// The closed period that stops a booking: the period it is labelled with, else the period its
// date falls in. Runs on the pool or inside the caller's write transaction.
template <class Db>
Result<void> check_period_open(Db& db, std::string_view company_id, std::int32_t fiscal_year,
                               std::uint8_t period_number, const Date& date) {
  auto closed = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number FROM fiscal_periods WHERE company_id = ?1 AND status = 'Closed' "
      "AND ((fiscal_year = ?2 AND period_number = ?3) OR (start_date <= ?4 AND end_date >= ?4)) "
      "ORDER BY (fiscal_year = ?2 AND period_number = ?3) DESC, fiscal_year, period_number LIMIT 1",
      {company_id, fiscal_year, period_number, format_date(date)}));
  if (!closed) return {};
  auto year = TRY(closed->int32("fiscal_year"));
  auto period = TRY(closed->int32("period_number"));
  return fail(DomainError::period_closed(year, static_cast<std::uint8_t>(period)));
}

}  // namespace

Result<std::int64_t> create_transaction(const SqliteStorage& storage, const Transaction& booking) {
  TRY(validate_transaction(booking));
  // Checked before a number is drawn, so a refused booking uses no number.
  TRY(check_period_open(storage.pool(), booking.company_id, booking.fiscal_year, booking.period_number, booking.date));
  // Drawn before the write transaction takes its connection (see insert_transaction).
  std::int64_t id = TRY(storage.next_transaction_id(booking.company_id));
  auto db = TRY(storage.pool().begin_immediate());
  TRY(check_period_open(db, booking.company_id, booking.fiscal_year, booking.period_number, booking.date));
  TRY(insert_booking_rows(db, booking, id));
  TRY(db.commit());
  return id;
}

Result<void> remove_transaction(const SqliteStorage& storage, std::string_view company_id, std::int64_t id) {
  auto db = TRY(storage.pool().begin_immediate());
  auto stored = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number, date FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (stored) {
    auto year = TRY(stored->int32("fiscal_year"));
    auto period = static_cast<std::uint8_t>(TRY(stored->int32("period_number")));
    // A stored date that does not parse cannot name a period; the label still counts.
    auto date = parse_date(stored->lenient_text("date").value_or("")).value_or(Date{});
    TRY(check_period_open(db, company_id, year, period, date));
  }
  TRY(db.execute("DELETE FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  TRY(db.commit());
  return {};
}

Result<std::optional<LedgerAccount>> load_ledger_account(const SqliteStorage& storage, std::string_view company_id,
                                                         std::string_view account_id) {
  return storage.get_ledger_account(company_id, account_id);
}

}  // namespace mendavor::storage
