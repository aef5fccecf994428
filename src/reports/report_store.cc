// The report statements. The line passes pin their join order with CROSS JOIN (bookings of the
// year first, then their lines by the booking key) and hand their rows over through the
// visit_rows() aggregate of the connection, which saves stepping a million result rows.
#include "reports/report_store.h"

#include <fmt/format.h>

#include "storage/period_totals.h"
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

// The totals of the asked years (?3...), of posted bookings only when ?2 is 1: a
// seek per year into the totals' key (company, year, ...).
std::string period_totals_sql(std::size_t years) {
  std::string sql =
      "SELECT visit_rows(fiscal_year, period_number, account_id, debit_credit, cents, typeof(cents) = 'integer', "
      "lines_0dp, lines_1dp, lines_2dp, lines_unsummed) FROM period_account_totals "
      "WHERE company_id = ?1 AND (is_posted = 1 OR ?2 = 0) AND fiscal_year IN (";
  for (std::size_t i = 0; i < years; ++i) sql += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 3);
  return sql + ")";
}

// The first and the last date of a period's posted bookings, and whether one lies within some
// days: each the first entry of a range of the period index.
constexpr std::string_view kPeriodBookingDates =
    "SELECT (SELECT MIN(date) FROM transactions INDEXED BY idx_transactions_period_dates "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 AND is_posted = 1) AS first_date, "
    "(SELECT MAX(date) FROM transactions INDEXED BY idx_transactions_period_dates "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 AND is_posted = 1) AS last_date";

constexpr std::string_view kPeriodBookingWithin =
    "SELECT EXISTS (SELECT 1 FROM transactions INDEXED BY idx_transactions_period_dates "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 AND is_posted = 1 "
    "AND date >= ?4 AND date <= ?5)";

// The period's posted bookings within the days from the period index, then their lines by the
// booking key, the same filter as the year pass above.
constexpr std::string_view kPeriodLines =
    "SELECT visit_rows(t.fiscal_year, tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t INDEXED BY idx_transactions_period_dates CROSS JOIN transaction_lines tl "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.period_number = ?3 AND t.is_posted = 1 "
    "AND (?4 = '' OR t.date >= ?4) AND (?5 = '' OR t.date <= ?5)";

std::string day_text(const std::optional<Date>& day) {
  return day ? format_date(*day) : std::string();
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

Result<void> for_each_year_line(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                std::int32_t year2, const DayWindow& days, const YearLineVisitor& visit) {
  return pool.visit_rows(kYearLines, {company_id, year1, year2, day_text(days.first), day_text(days.last)},
                         [&](const storage::RowView& row) {
                           return visit(YearLine{static_cast<std::int32_t>(row.int64(0)), row.text(1).value_or(""),
                                                 row.text(2).value_or(""), row.text(3).value_or("")});
                         });
}

Result<std::optional<std::vector<PeriodTotalRow>>> read_period_totals(storage::Pool& pool, std::string_view company_id,
                                                                      std::span<const std::int32_t> years,
                                                                      CountedBookings counted) {
  if (!TRY(storage::totals_complete(pool))) return std::nullopt;
  storage::Params params{company_id, std::int64_t{counted == CountedBookings::Posted ? 1 : 0}};
  for (std::int32_t year : years) params.emplace_back(std::int64_t{year});
  std::vector<PeriodTotalRow> rows;
  bool usable = true;
  TRY(pool.visit_rows(period_totals_sql(years.size()), params, [&](const storage::RowView& row) {
    std::optional<std::string> amount = storage::total_amount_text(storage::period_total_at(row, 4));
    if (!amount) return usable = false;
    rows.push_back({static_cast<std::int32_t>(row.int64(0)), row.int64(1), std::string(row.text(2).value_or("")),
                    std::string(row.text(3).value_or("")), std::move(*amount)});
    return true;
  }));
  if (!usable) return std::nullopt;
  return rows;
}

Result<std::optional<BookingDates>> period_booking_dates(storage::Pool& pool, std::string_view company_id,
                                                         std::int32_t fiscal_year, std::int64_t period_number) {
  auto row = TRY(pool.fetch_one(kPeriodBookingDates, {company_id, fiscal_year, period_number}));
  auto first = row.lenient_text("first_date");
  auto last = row.lenient_text("last_date");
  if (!first || !last) return std::nullopt;
  return BookingDates{std::move(*first), std::move(*last)};
}

Result<bool> period_has_booking_within(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::int64_t period_number, std::string_view first, std::string_view last) {
  return TRY(pool.fetch_int(kPeriodBookingWithin, {company_id, fiscal_year, period_number, first, last})) != 0;
}

Result<void> for_each_period_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                  std::int64_t period_number, const DayWindow& days, const YearLineVisitor& visit) {
  const storage::Params params{company_id, fiscal_year, period_number, day_text(days.first), day_text(days.last)};
  return pool.visit_rows(kPeriodLines, params, [&](const storage::RowView& row) {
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
