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

// From the lines of the matching accounts (the account index, over the range the pattern's fixed
// start allows) to each line's booking by its key. The index is named: without statistics the
// planner would rather walk every line with a relation of the company (relation_id IS NOT NULL is
// a range of the relation index), or every booking of the earlier years.
constexpr std::string_view kOpenItemLines =
    "SELECT visit_rows(tl.relation_id, r.name, tl.debit_credit, COALESCE(tl.base_amount, tl.amount), t.date, "
    "CASE WHEN tl.base_amount IS NOT NULL THEN tl.amount END, t.currency) "
    "FROM transaction_lines tl INDEXED BY idx_tl_account_amount "
    "CROSS JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN relations r ON r.company_id = tl.company_id AND r.id = tl.relation_id "
    "WHERE tl.company_id = ?1 AND tl.account_id >= ?4 AND tl.account_id < ?5 AND tl.account_id LIKE ?3 "
    "AND tl.relation_id IS NOT NULL AND t.fiscal_year <= ?2 AND t.is_posted = 1";

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

TextRange like_prefix_range(std::string_view pattern) {
  const std::string_view prefix = pattern.substr(0, pattern.find_first_of("%_"));
  TextRange range;
  for (char c : prefix) {
    range.low.push_back(ascii_upper(c));
    range.high.push_back(ascii_lower(c));
  }
  range.high.push_back('\xFF');
  return range;
}

Result<void> for_each_open_item_line(storage::Pool& pool, std::string_view company_id, std::int32_t through_year,
                                     std::string_view account_pattern, const OpenItemLineVisitor& visit) {
  const TextRange accounts = like_prefix_range(account_pattern);
  const storage::Params params{company_id, through_year, account_pattern, accounts.low, accounts.high};
  return pool.visit_rows(kOpenItemLines, params, [&](const storage::RowView& row) {
    return visit(OpenItemLine{row.text(0).value_or(""), row.text(1), row.text(2).value_or(""), row.text(3).value_or(""),
                              row.text(4).value_or(""), row.text(5), row.text(6).value_or("")});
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
