// The trend and cash statements. Each join order is pinned with CROSS JOIN, so the plan does not
// hang on statistics: the passes over cash and profit-and-loss lines go from the bookings (of a
// year, before a year or of a year up to a day) to their lines by the booking key, where a
// line's account, side and amounts lie in idx_tl_booking_amounts; the open-invoice pass goes from
// the lines of its account range to each line's booking. An account-id range ('10' <= id <
// '12') is the prefix test "begins with 10 or 11" that an index can serve.
#include "reports/trend_store.h"

#include <limits>

#include "core/dates.h"
#include "ledger/fiscal_calendar.h"
#include "storage/period_totals.h"
#include "storage/pool.h"
#include "storage/row.h"
#include "storage/row_decoders.h"

namespace mendavor::reports {
namespace {

// The year's posted bookings and their lines come from the two covering indexes made for this
// pass, named so that no plan takes the narrower period index and reads a booking's row for its
// journal and posted mark. The opening journals and the profit-and-loss accounts of the prefixes
// are read once, as lists, instead of a journal per booking and an account per line; the unary
// plus keeps the account list a filter, not a seek into the lines' index per account.
constexpr std::string_view kProfitLossLines =
    "SELECT visit_rows(tl.account_id, t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND t.journal_id NOT IN (SELECT id FROM journals WHERE company_id = ?1 AND journal_type = 'Opening') "
    "AND +tl.account_id IN (SELECT id FROM ledger_accounts WHERE company_id = ?1 AND account_type = 'ProfitLoss' "
    "AND (id LIKE ?3 OR id LIKE ?4))";

// The same covering indexes, named for the same reason.
constexpr std::string_view kCashPeriodLines =
    "SELECT visit_rows(t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND tl.account_id >= '10' AND tl.account_id < '12'";

// The latest fiscal year up to a year that has a posted booking in period 0: the year its cash
// opening starts from. The company's period-0 bookings are a few per year, found through the
// partial index that holds only them.
constexpr std::string_view kOpeningYear =
    "SELECT MAX(fiscal_year) AS opening_year FROM transactions INDEXED BY idx_transactions_period_zero "
    "WHERE company_id = ?1 AND period_number = 0 AND fiscal_year <= ?2 AND is_posted = 1";

// The opening of a year: the bookings of the years from the opening year (?3) before the year and
// of the year's period 0 (one range of the years' bookings), then their lines by the booking key.
// An earlier year's lines on an account typed profit and loss do not count: such an account
// starts each year at zero (a close takes it into the result), whatever its number.
constexpr std::string_view kCashOpeningLines =
    "SELECT visit_rows(tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year >= ?3 AND t.fiscal_year <= ?2 "
    "AND (t.fiscal_year < ?2 OR t.period_number = 0) "
    "AND t.is_posted = 1 AND tl.account_id >= '10' AND tl.account_id < '12' "
    "AND (t.fiscal_year = ?2 OR NOT EXISTS (SELECT 1 FROM ledger_accounts a WHERE a.company_id = ?1 "
    "AND a.id = tl.account_id AND a.account_type = 'ProfitLoss'))";

// The year's posted bookings after its opening (period 0) dated up to a day, through the year
// index, then their lines by the booking key.
constexpr std::string_view kCashYearLinesThrough =
    "SELECT visit_rows(tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number <> 0 AND t.date <= ?3 "
    "AND tl.account_id >= '10' AND tl.account_id < '12'";

// The period totals (storage/period_totals.h) in place of the three passes above: the same
// filters on the totals of each account, side and period, a few hundred rows where the passes
// read every line. Each seeks its range of the totals' key (company, year, period, ...).
constexpr std::string_view kProfitLossTotals =
    "SELECT visit_rows(account_id, period_number, debit_credit, cents, typeof(cents) = 'integer', lines_0dp, "
    "lines_1dp, lines_2dp, lines_unsummed) FROM period_account_totals "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number BETWEEN 1 AND 12 AND is_posted = 1 "
    "AND journal_id NOT IN (SELECT id FROM journals WHERE company_id = ?1 AND journal_type = 'Opening') "
    "AND account_id IN (SELECT id FROM ledger_accounts WHERE company_id = ?1 AND account_type = 'ProfitLoss' "
    "AND (id LIKE ?3 OR id LIKE ?4))";

constexpr std::string_view kCashPeriodTotals =
    "SELECT visit_rows(account_id, period_number, debit_credit, cents, typeof(cents) = 'integer', lines_0dp, "
    "lines_1dp, lines_2dp, lines_unsummed) FROM period_account_totals "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number BETWEEN 1 AND 12 AND is_posted = 1 "
    "AND account_id >= '10' AND account_id < '12'";

constexpr std::string_view kCashOpeningTotals =
    "SELECT visit_rows(account_id, period_number, debit_credit, cents, typeof(cents) = 'integer', lines_0dp, "
    "lines_1dp, lines_2dp, lines_unsummed) FROM period_account_totals "
    "WHERE company_id = ?1 AND fiscal_year >= ?3 AND fiscal_year <= ?2 AND (fiscal_year < ?2 OR period_number = 0) "
    "AND is_posted = 1 AND account_id >= '10' AND account_id < '12' "
    "AND (fiscal_year = ?2 OR NOT EXISTS (SELECT 1 FROM ledger_accounts a WHERE a.company_id = ?1 "
    "AND a.id = period_account_totals.account_id AND a.account_type = 'ProfitLoss'))";

constexpr std::string_view kInvoiceLines =
    "SELECT visit_rows(tl.account_id, tl.invoice_ref, tl.debit_credit, COALESCE(tl.base_amount, tl.amount), "
    "tl.effective_date) "
    "FROM transaction_lines tl CROSS JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE tl.company_id = ?1 "
    "AND ((tl.account_id >= '13' AND tl.account_id < '14') OR (tl.account_id >= '16' AND tl.account_id < '17')) "
    "AND tl.invoice_ref IS NOT NULL AND tl.invoice_ref <> '' AND t.is_posted = 1 AND t.period_number <> 0 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

constexpr std::string_view kJournalCounts =
    "SELECT j.id AS journal_id, j.description, j.journal_type, t.period_number, COUNT(t.id) AS tx_count "
    "FROM journals j LEFT JOIN transactions t ON t.company_id = j.company_id AND t.journal_id = j.id "
    "AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "WHERE j.company_id = ?1 AND j.journal_type IN ('Bank','Purchase','Sales','Cash') "
    "GROUP BY j.id, t.period_number";

constexpr std::string_view kPeriodDays =
    "SELECT period_number, start_date, end_date FROM fiscal_periods "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number BETWEEN 1 AND 12";

constexpr std::string_view kRecurringTemplates =
    "SELECT id, CAST(lines AS TEXT) AS lines, CAST(recurrence_interval AS TEXT) AS recurrence_interval, "
    "recurring_day, CAST(next_run_date AS TEXT) AS next_run_date FROM booking_templates "
    "WHERE company_id = ?1 AND is_recurring = 1 AND next_run_date IS NOT NULL";

// One total as it stands in for its lines.
struct TotalRow {
  std::string account_id;
  std::int64_t period_number = 0;
  std::string side;
  std::string amount;
};

// The totals a statement above selects, or nothing when they cannot stand for the lines: before
// the first start's pass has added up the books, or when a total holds a line amount the totals
// do not add. The caller then reads the lines.
Result<std::optional<std::vector<TotalRow>>> read_totals(storage::Pool& pool, std::string_view sql,
                                                         const storage::Params& params) {
  if (!TRY(storage::totals_complete(pool))) return std::nullopt;
  std::vector<TotalRow> rows;
  bool usable = true;
  TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    std::optional<std::string> amount = storage::total_amount_text(storage::period_total_at(row, 3));
    if (!amount) return usable = false;
    rows.push_back({std::string(row.text(0).value_or("")), row.int64(1), std::string(row.text(2).value_or("")),
                    std::move(*amount)});
    return true;
  }));
  if (!usable) return std::nullopt;
  return rows;
}

// The period lines of `lines_sql`, or the totals of `totals_sql` in their place when they can
// stand for them.
Result<void> visit_period_lines_or_totals(storage::Pool& pool, std::string_view totals_sql, std::string_view lines_sql,
                                          const storage::Params& params, const PeriodLineVisitor& visit,
                                          bool with_account) {
  if (auto totals = TRY(read_totals(pool, totals_sql, params))) {
    for (const TotalRow& t : *totals) {
      if (!visit(PeriodLine{t.period_number, t.side, t.amount, t.account_id})) break;
    }
    return {};
  }
  return pool.visit_rows(lines_sql, params, [&](const storage::RowView& row) {
    if (with_account) {
      return visit(
          PeriodLine{row.int64(1), row.text(2).value_or(""), row.text(3).value_or(""), row.text(0).value_or("")});
    }
    return visit(PeriodLine{row.int64(0), row.text(1).value_or(""), row.text(2).value_or("")});
  });
}

Result<void> visit_side_amounts(storage::Pool& pool, std::string_view sql, const storage::Params& params,
                                const SideAmountVisitor& visit) {
  return pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    return visit(row.text(0).value_or(""), row.text(1).value_or(""));
  });
}

}  // namespace

Result<void> for_each_profit_loss_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::string_view pattern1, std::string_view pattern2,
                                       const PeriodLineVisitor& visit) {
  return visit_period_lines_or_totals(pool, kProfitLossTotals, kProfitLossLines,
                                      {company_id, fiscal_year, pattern1, pattern2}, visit, true);
}

Result<void> for_each_cash_period_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       const PeriodLineVisitor& visit) {
  return visit_period_lines_or_totals(pool, kCashPeriodTotals, kCashPeriodLines, {company_id, fiscal_year}, visit,
                                      false);
}

Result<void> for_each_cash_opening_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                        const SideAmountVisitor& visit) {
  auto opening = TRY(TRY(pool.fetch_one(kOpeningYear, {company_id, fiscal_year})).optional_int64("opening_year"));
  // No opening anywhere: every earlier year counts.
  const std::int64_t first_year = opening.value_or(std::numeric_limits<std::int32_t>::min());
  const storage::Params params{company_id, fiscal_year, first_year};
  if (auto totals = TRY(read_totals(pool, kCashOpeningTotals, params))) {
    for (const TotalRow& t : *totals) {
      if (!visit(t.side, t.amount)) break;
    }
    return {};
  }
  return visit_side_amounts(pool, kCashOpeningLines, params, visit);
}

Result<void> for_each_cash_year_line_through(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                             std::string_view date, const SideAmountVisitor& visit) {
  return visit_side_amounts(pool, kCashYearLinesThrough, {company_id, fiscal_year, date}, visit);
}

Result<void> for_each_invoice_line(storage::Pool& pool, std::string_view company_id, const InvoiceLineVisitor& visit) {
  return pool.visit_rows(kInvoiceLines, {company_id}, [&](const storage::RowView& row) {
    return visit(InvoiceLine{row.text(0).value_or(""), row.text(1).value_or(""), row.text(2).value_or(""),
                             row.text(3).value_or(""), row.text(4)});
  });
}

Result<std::vector<JournalPeriodCount>> count_journal_bookings(storage::Pool& pool, std::string_view company_id,
                                                               std::int32_t fiscal_year) {
  auto rows = TRY(pool.fetch_all(kJournalCounts, {company_id, fiscal_year}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<JournalPeriodCount> {
    return JournalPeriodCount{TRY(row.text("journal_id")), TRY(row.optional_text("description")).value_or(""),
                              TRY(row.text("journal_type")), TRY(row.optional_int64("period_number")),
                              TRY(row.int64("tx_count"))};
  });
}

Result<std::vector<RecurringTemplate>> list_recurring_templates(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(kRecurringTemplates, {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<RecurringTemplate> {
    return RecurringTemplate{TRY(row.text("id")), TRY(row.optional_text("lines")).value_or(""),
                             TRY(row.optional_text("recurrence_interval")), row.lenient_int64("recurring_day"),
                             TRY(row.text("next_run_date"))};
  });
}

Result<std::array<PeriodDays, 12>> period_days(storage::Pool& pool, std::string_view company_id,
                                               std::int32_t fiscal_year) {
  // The books' own calendar for the periods the company does not store, then the stored ones read
  // in one statement instead of one look-up per period.
  const unsigned start = ledger::fiscal_year_start_month(pool, company_id);
  std::array<PeriodDays, 12> periods{};
  for (unsigned p = 1; p <= 12; ++p) {
    periods[p - 1] = ledger::calendar_period_days(start, fiscal_year, p);
  }
  auto rows = TRY(pool.fetch_all(kPeriodDays, {company_id, fiscal_year}));
  for (const storage::Row& row : rows) {
    auto period = row.lenient_int64("period_number");
    auto first = parse_date(row.lenient_text("start_date").value_or(""));
    auto last = parse_date(row.lenient_text("end_date").value_or(""));
    if (!period || !first || !last || *period < 1 || *period > 12) continue;
    periods[static_cast<std::size_t>(*period - 1)] = {*first, *last};
  }
  return periods;
}

}  // namespace mendavor::reports
