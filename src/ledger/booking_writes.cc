// Writing a booking's rows: its number, its row and lines, and its removal.
#include "ledger/booking_writes.h"

#include "ledger/booking_links.h"
#include "storage/company_rows.h"
#include "storage/pool.h"

namespace mendavor::ledger {
std::string_view currency_or_base(const Transaction& booking) {
  return booking.currency ? std::string_view(*booking.currency) : kBaseCurrency;
}

Result<void> insert_booking_lines(storage::DbTransaction& db, const Transaction& booking, std::int64_t id) {
  const std::string booking_date = format_date(booking.date);
  for (const auto& line : booking.lines) {
    TRY(db.execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, doc_ref, effective_date, "
        "description, amount, debit_credit, relation_id, invoice_ref, base_amount, booking_date) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        {booking.company_id, id, line.line_nr, line.account_id, line.doc_ref, format_date(line.effective_date),
         line.description, line.amount, to_string(line.debit_credit), line.relation_id, line.invoice_ref,
         line.base_amount, booking_date}));
  }
  return {};
}

Result<void> insert_booking_rows(storage::DbTransaction& db, const Transaction& booking, std::int64_t id) {
  TRY(db.execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "currency, exchange_rate, reverses_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {booking.company_id, id, booking.journal_id, booking.description, booking.period_number, booking.fiscal_year,
       format_date(booking.date), currency_or_base(booking), booking.exchange_rate, booking.reverses_id}));
  return insert_booking_lines(db, booking, id);
}

Result<std::int64_t> draw_booking_number(storage::DbTransaction& db, std::string_view company_id) {
  TRY(storage::require_company_row(db, company_id));
  return db.fetch_int(kDrawTransactionNumberSql, {company_id});
}

Result<std::int64_t> draw_booking_numbers(storage::DbTransaction& db, std::string_view company_id, std::int64_t count) {
  // Any company row: an audit-file import draws the numbers of the company it is making.
  TRY(storage::require_company_row(db, company_id));
  auto last =
      TRY(db.fetch_int("INSERT INTO sequences (company_id, name, value) VALUES (?1, 'transaction_id', ?2) "
                       "ON CONFLICT(company_id, name) DO UPDATE SET value = value + ?2 RETURNING value",
                       {company_id, count}));
  return last - count + 1;
}

Result<std::int64_t> write_new_booking(storage::DbTransaction& db, const Transaction& booking) {
  std::int64_t id = TRY(draw_booking_number(db, booking.company_id));
  TRY(db.execute("SAVEPOINT booking_rows"));
  if (auto written = insert_booking_rows(db, booking, id); !written) {
    TRY(db.execute("ROLLBACK TO booking_rows"));
    TRY(db.commit());  // the number stays spent
    return std::unexpected(std::move(written).error());
  }
  TRY(db.execute("RELEASE booking_rows"));
  return id;
}

Result<void> remove_booking(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  TRY(require_not_reversed(db, company_id, id));
  TRY(db.execute(
      "UPDATE approval_requests SET status = 'cancelled', decided_at = datetime('now'), "
      "decision_reason = 'auto: tx verwijderd' WHERE company_id = ?1 AND transaction_id = ?2 AND status = 'pending'",
      {company_id, id}));
  TRY(release_booking_links(db, company_id, id));
  TRY(db.execute("DELETE FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return {};
}

}  // namespace mendavor::ledger
