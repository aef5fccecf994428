// The checked write and delete of one booking.
#include "ledger/booking_service.h"

#include "ledger/booking_writes.h"
#include "ledger/period_guard.h"
#include "storage/pool.h"

namespace mendavor::ledger {
Result<std::int64_t> create_transaction(const Books& storage, const Transaction& booking, BookingRules rules) {
  auto db = TRY(storage.pool().begin_immediate());
  std::int64_t id = TRY(create_transaction(db, booking, rules));
  TRY(db.commit());
  return id;
}

Result<std::int64_t> create_transaction(storage::DbTransaction& db, const Transaction& booking, BookingRules rules) {
  TRY(check_booking(db, booking, rules));
  return write_new_booking(db, booking);
}

Result<bool> remove_booking_in_open_period(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  auto stored = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number, date FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!stored) return false;
  auto year = TRY(stored->int32("fiscal_year"));
  auto period = static_cast<std::uint8_t>(TRY(stored->int32("period_number")));
  // A stored date that does not parse cannot name a period; the label still counts.
  auto date = parse_date(stored->lenient_text("date").value_or("")).value_or(Date{});
  TRY(require_open_period(db, company_id, year, period, date));
  TRY(remove_booking(db, company_id, id));
  return true;
}

Result<void> remove_transaction(const Books& storage, std::string_view company_id, std::int64_t id) {
  auto db = TRY(storage.pool().begin_immediate());
  TRY(remove_booking_in_open_period(db, company_id, id));
  TRY(db.commit());
  return {};
}

Result<std::optional<LedgerAccount>> load_ledger_account(const Books& storage, std::string_view company_id,
                                                         std::string_view account_id) {
  return storage.get_ledger_account(company_id, account_id);
}

}  // namespace mendavor::ledger
