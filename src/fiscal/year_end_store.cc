// The statements of the year close and the year-end status.
#include "fiscal/year_end_store.h"

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::fiscal {

// Runs one bound SQL statement per function on the caller's open transaction and decodes whatever
// rows come back. Nothing here begins or commits, so calls made on one transaction take effect or
// roll back together. TRY returns a database or decoding failure to the caller at once. A year is
// selected by the fiscal_year column, not by dates.
Result<std::vector<AccountSideAmount>> load_year_lines(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year, AccountType type) {
  // CROSS JOIN fixes the order: the year's bookings through their (company, year) index, their
  // lines by the booking key, then each line's account by its key. Any other order reads lines of
  // other years.
  auto rows =
      TRY(db.fetch_all("SELECT tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount "
                       "FROM transactions t "
                       "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
                       "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
                       "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND la.account_type = ?3",
                       {company_id, fiscal_year, to_string(type)}));
  return storage::decode_rows(rows, storage::read_account_side_amount_row);
}

Result<std::optional<std::int64_t>> find_marked_booking(storage::DbTransaction& db, std::string_view company_id,
                                                        std::int32_t fiscal_year, std::string_view journal_id,
                                                        std::string_view pattern) {
  // The pattern is bound as a value, yet % and _ inside it still act as wildcards: 'Close 20_4'
  // also finds 'Close 2014'. LIMIT 1 without ORDER BY leaves open which of several matches is
  // returned.
  auto row = TRY(
      db.fetch_optional("SELECT id FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 AND journal_id = ?3 "
                        "AND description LIKE ?4 LIMIT 1",
                        {company_id, fiscal_year, journal_id, pattern}));
  if (!row) return std::optional<std::int64_t>{};
  return TRY(row->int64("id"));
}

Result<void> close_year_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year) {
  // The status is set whatever it was, so a second close changes nothing further; a year without
  // periods updates no row and still succeeds.
  TRY(db.execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = ?1 AND fiscal_year = ?2",
                 {company_id, fiscal_year}));
  return {};
}

Result<void> ensure_opening_journal(storage::DbTransaction& db, std::string_view company_id,
                                    std::string_view journal_id) {
  // A journal already stored under this id keeps its own description and type, because OR IGNORE
  // skips the insert and updates nothing.
  TRY(
      db.execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                 "VALUES (?1, ?2, 'Opening balance', 'Opening')",
                 {company_id, journal_id}));
  return {};
}

Result<std::vector<std::int32_t>> fiscal_years_with_bookings(storage::DbTransaction& db, std::string_view company_id) {
  auto rows = TRY(db.fetch_all(
      "SELECT DISTINCT fiscal_year FROM transactions WHERE company_id = ?1 ORDER BY fiscal_year", {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) { return row.int32("fiscal_year"); });
}

Result<PeriodCounts> count_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year) {
  // An aggregate without GROUP BY gives one row even for no periods, where SUM is NULL and
  // COALESCE makes it 0. Another status counts in neither sum: two Open, one Closed and one other
  // give 2 and 1.
  auto row =
      TRY(db.fetch_one("SELECT COALESCE(SUM(CASE WHEN status = 'Open' THEN 1 ELSE 0 END), 0) AS open, "
                       "COALESCE(SUM(CASE WHEN status = 'Closed' THEN 1 ELSE 0 END), 0) AS closed "
                       "FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2",
                       {company_id, fiscal_year}));
  return PeriodCounts{TRY(row.int64("open")), TRY(row.int64("closed"))};
}

}  // namespace mendavor::fiscal
