// The entries of a ledger account: one page statement and the number of entries, each of them
// reading what one page and one account take, whatever the size of the books. The statements name
// their index: the statistics that a limited analysis writes count no run of equal keys past the
// rows it samples, so an account's lines look as few as a year's bookings, and the planner would
// count the account's lines by walking every booking of the year.
#include "ledger/ledger_entries.h"

#include <algorithm>

#include "ledger/paging.h"
#include "storage/page_start.h"
#include "storage/period_totals.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

constexpr std::string_view kEntryColumns = "SELECT tl.*, t.journal_id, t.date AS tx_date, t.description AS tx_desc ";

constexpr std::string_view kAccountLines =
    "FROM transaction_lines tl INDEXED BY idx_tl_account_booking_date "
    "CROSS JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE tl.company_id = ?1 AND tl.account_id = ?2 AND t.fiscal_year = ?3 AND t.is_posted = 1";

// A line carries its booking's date (booking_date), so the index gives the account's lines in
// their bookings' order; from the year's first booking date on, the page is the first rows of
// that range that belong to the year's posted bookings, and nothing is sorted.
constexpr std::string_view kPageInIndexOrder =
    " AND tl.booking_date >= ?6 ORDER BY tl.booking_date, tl.transaction_id, tl.line_nr LIMIT ?4 OFFSET ?5";

constexpr std::string_view kFirstDateOfYear =
    "SELECT MIN(date) AS first_date FROM transactions INDEXED BY idx_transactions_year_date WHERE company_id = ?1 AND "
    "fiscal_year = ?2";

// While a line of the company lacks its booking's date (written by another writer, completed at
// the next start), the order is the bookings' own: all the account's lines are read and sorted.
constexpr std::string_view kPageByBookings = " ORDER BY t.date, t.id, tl.line_nr LIMIT ?4 OFFSET ?5";

constexpr std::string_view kLinesLackingBookingDate =
    "SELECT EXISTS (SELECT 1 FROM transaction_lines INDEXED BY idx_tl_booking_date_missing "
    "WHERE company_id = ?1 AND booking_date IS NULL)";

// The totals count the lines of each period, journal and side of the account; those of the
// year's posted bookings are its entries, period by period. The company's totals of the year are
// read by their key: a few per account, period and journal, however many lines the year holds.
constexpr std::string_view kLinesPerPeriod =
    "SELECT period_number, SUM(lines_0dp + lines_1dp + lines_2dp + lines_unsummed) AS lines "
    "FROM period_account_totals WHERE company_id = ?1 AND fiscal_year = ?3 AND account_id = ?2 AND is_posted = 1 "
    "GROUP BY period_number";

// The first and the last date of a period's posted bookings: each the first entry of a range of
// the period index.
constexpr std::string_view kPeriodDates =
    "SELECT (SELECT MIN(date) FROM transactions INDEXED BY idx_transactions_period_dates "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 AND is_posted = 1) AS first_date, "
    "(SELECT MAX(date) FROM transactions INDEXED BY idx_transactions_period_dates "
    "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 AND is_posted = 1) AS last_date";

// The account's entries of one period of the year, and the days its posted bookings span.
struct PeriodLines {
  std::int64_t period_number = 0;
  std::int64_t lines = 0;
  std::string first_date;
  std::string last_date;
};

// Where a page starts reading the account's lines: from `date` on, after `offset` entries.
struct PageStart {
  std::string date;
  std::int64_t offset = 0;
};

Result<LedgerEntry> read_entry_row(const storage::Row& row) {
  LedgerEntry entry;
  entry.transaction_id = TRY(row.int64("transaction_id"));
  entry.line_nr = TRY(row.int64("line_nr"));
  entry.journal_id = TRY(row.text("journal_id"));
  entry.date = TRY(row.text("tx_date"));
  entry.tx_description = TRY(row.text("tx_desc"));
  entry.description = TRY(row.text("description"));
  entry.amount = TRY(row.text("amount"));
  entry.debit_credit = TRY(row.text("debit_credit"));
  entry.relation_id = TRY(row.optional_text("relation_id"));
  entry.doc_ref = TRY(row.optional_text("doc_ref"));
  return entry;
}

// The account's entries per period of the year from the totals (periods without any left out);
// nothing until the totals stand for the lines.
Result<std::optional<std::vector<PeriodLines>>> lines_per_period(storage::Pool& pool, std::string_view company_id,
                                                                 std::string_view account_id,
                                                                 std::int32_t fiscal_year) {
  if (!TRY(storage::totals_complete(pool))) return std::nullopt;
  auto rows = TRY(pool.fetch_all(kLinesPerPeriod, {company_id, account_id, fiscal_year}));
  std::vector<PeriodLines> periods;
  for (const storage::Row& row : rows) {
    const std::int64_t lines = TRY(row.int64("lines"));
    if (lines != 0) periods.push_back({TRY(row.int64("period_number")), lines, {}, {}});
  }
  return periods;
}

// The entries before each period in the page's order are those of the periods before it, when
// the periods' days follow one another without sharing a day: the entries go by booking date,
// and a booking of another period on a shared day would fall between them by its id. Then a
// page starts at the first day of the period it begins in, past the entries of that period that
// lie before it. Otherwise (periods sharing days, a count that cannot be, a period's entries
// without its bookings), nothing: the page counts its offset from the year's first day.
Result<std::optional<PageStart>> start_by_periods(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year, std::vector<PeriodLines> periods,
                                                  std::int64_t offset) {
  for (PeriodLines& period : periods) {
    if (period.lines < 0) return std::nullopt;
    auto row = TRY(pool.fetch_one(kPeriodDates, {company_id, fiscal_year, period.period_number}));
    auto first = row.lenient_text("first_date");
    auto last = row.lenient_text("last_date");
    if (!first || !last) return std::nullopt;
    period.first_date = std::move(*first);
    period.last_date = std::move(*last);
  }
  std::ranges::sort(periods, {}, &PeriodLines::first_date);
  for (std::size_t i = 1; i < periods.size(); ++i) {
    if (periods[i - 1].last_date >= periods[i].first_date) return std::nullopt;
  }
  std::vector<std::int64_t> counts;
  for (const PeriodLines& period : periods) counts.push_back(period.lines);
  const auto start = storage::page_start_in_groups(counts, offset);
  if (!start) return std::nullopt;
  return PageStart{periods[start->group].first_date, start->offset};
}

Result<std::vector<storage::Row>> page_rows(storage::Pool& pool, std::string_view company_id,
                                            std::string_view account_id, std::int32_t fiscal_year,
                                            const PageRequest& bounded,
                                            const std::optional<std::vector<PeriodLines>>& periods) {
  storage::Params params{company_id, account_id, fiscal_year, std::int64_t{bounded.per_page}, bounded.offset()};
  const std::string lines = std::string(kEntryColumns).append(kAccountLines);
  if (TRY(pool.fetch_int(kLinesLackingBookingDate, {company_id})) != 0) {
    return pool.fetch_all(lines + std::string(kPageByBookings), params);
  }
  std::optional<PageStart> start;
  if (periods && bounded.offset() > 0) {
    start = TRY(start_by_periods(pool, company_id, fiscal_year, *periods, bounded.offset()));
  }
  if (!start) {
    auto year = TRY(pool.fetch_optional(kFirstDateOfYear, {company_id, fiscal_year}));
    std::optional<std::string> first_date = year ? TRY(year->optional_text("first_date")) : std::nullopt;
    if (!first_date) return std::vector<storage::Row>{};  // no booking in the year
    start = PageStart{std::move(*first_date), bounded.offset()};
  }
  params[4] = start->offset;
  params.emplace_back(std::move(start->date));
  return pool.fetch_all(lines + std::string(kPageInIndexOrder), params);
}

Result<std::int64_t> count_entries(storage::Pool& pool, std::string_view company_id, std::string_view account_id,
                                   std::int32_t fiscal_year, const std::optional<std::vector<PeriodLines>>& periods) {
  if (!periods) {
    return pool.fetch_int(std::string("SELECT COUNT(*) ").append(kAccountLines), {company_id, account_id, fiscal_year});
  }
  std::int64_t entries = 0;
  for (const PeriodLines& period : *periods) entries += period.lines;
  return entries;
}

}  // namespace

Result<PaginatedResult<LedgerEntry>> ledger_entries(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view account_id, std::int32_t fiscal_year,
                                                    const PageRequest& page) {
  const PageRequest bounded = bounded_page(page);
  const auto periods = TRY(lines_per_period(pool, company_id, account_id, fiscal_year));
  auto rows = TRY(page_rows(pool, company_id, account_id, fiscal_year, bounded, periods));
  PaginatedResult<LedgerEntry> result{{}, 0, page.page == 0 ? 1 : page.page, page.per_page};
  result.items = TRY(storage::decode_rows(rows, read_entry_row));
  result.total = static_cast<std::uint64_t>(TRY(count_entries(pool, company_id, account_id, fiscal_year, periods)));
  return result;
}

}  // namespace mendavor::ledger
