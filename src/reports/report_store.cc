// The report statements. The line passes pin their join order with CROSS JOIN (bookings of the
// year first, then their lines by the booking key) and hand their rows over through the
// visit_rows() aggregate of the connection, which saves stepping a million result rows.
#include "reports/report_store.h"

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::reports {
namespace {

// An IN list of two bound years: one year is asked as (year, year), and SQLite visits the
// bookings of each distinct value once.
constexpr std::string_view kYearLines =
    "SELECT visit_rows(t.fiscal_year, tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t CROSS JOIN transaction_lines tl "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year IN (?2, ?3) AND t.is_posted = 1 "
    "AND (?4 = '' OR t.date >= ?4) AND (?5 = '' OR t.date <= ?5)";

// The lines' index is named: without statistics the planner would rather walk every line with a
// relation of the company per booking (relation_id IS NOT NULL is a range of the relation index).
constexpr std::string_view kOpenItemLines =
    "SELECT visit_rows(tl.relation_id, r.name, tl.debit_credit, tl.amount, t.date) "
    "FROM transactions t CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "LEFT JOIN relations r ON r.company_id = tl.company_id AND r.id = tl.relation_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 "
    "AND tl.relation_id IS NOT NULL AND tl.account_id LIKE ?3";

}  // namespace

Result<void> for_each_year_line(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                std::int32_t year2, const DayWindow& days, const YearLineVisitor& visit) {
  const std::string first = days.first ? format_date(*days.first) : std::string();
  const std::string last = days.last ? format_date(*days.last) : std::string();
  return pool.visit_rows(kYearLines, {company_id, year1, year2, first, last}, [&](const storage::RowView& row) {
    return visit(YearLine{static_cast<std::int32_t>(row.int64(0)), row.text(1).value_or(""), row.text(2).value_or(""),
                          row.text(3).value_or("")});
  });
}

Result<void> for_each_open_item_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                     std::string_view account_pattern, const OpenItemLineVisitor& visit) {
  return pool.visit_rows(kOpenItemLines, {company_id, fiscal_year, account_pattern}, [&](const storage::RowView& row) {
    return visit(OpenItemLine{row.text(0).value_or(""), row.text(1), row.text(2).value_or(""), row.text(3).value_or(""),
                              row.text(4).value_or("")});
  });
}

Result<std::vector<LedgerAccount>> list_accounts(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT * FROM ledger_accounts WHERE company_id = ?1 ORDER BY id", {company_id}));
  return storage::decode_rows(rows, storage::read_ledger_account_row);
}

Result<std::int64_t> count_pending_mailbox_messages(storage::Pool& pool, std::string_view company_id) {
  return pool.fetch_int("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND status = 'pending'",
                        {company_id});
}

}  // namespace mendavor::reports
