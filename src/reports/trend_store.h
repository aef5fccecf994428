// The statements of the trend and cash reports: a year's lines per period, the cash lines before
// a year or of a year up to a day, the open invoice lines of the receivable and payable accounts,
// the bookings counted per journal and period, the recurring templates and the days of a year's
// periods. Lines are handed over row by row as they are read (visit_rows), never held.
//
// The period passes and the opening pass read the period totals of the books instead
// (storage/period_totals.h), where those can stand for the lines: one call per total of an
// account, side and period, whose amount is what its lines add up to (with the places the lines
// have). Where a line's amount is not one the totals add, they read the lines.
//
// The account prefixes are fixed by the reports (8 and 4 for the trend, 10 and 11 for cash, 13 and
// 16 for open invoices), never taken from a request. Every statement filters by company and binds
// its values. The line passes reach their bookings first (of the year, of the opening's years and
// period 0, or of a year dated up to a day) and their lines by the booking key; the open-invoice
// pass starts from the lines of the 13 and 16 accounts (an account-id range on
// idx_tl_account_amount) and reaches each booking by its key, so it never reads the rest of the
// books.
//
// Failure: Storage with the database's text. Thread-safe: each call borrows a pool connection for
// its own duration; no call opens a database transaction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/result.h"
#include "ledger/fiscal_calendar.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// One posted line of a period pass. The texts live only during the visitor's call.
struct PeriodLine {
  std::int64_t period_number = 0;
  std::string_view side;
  std::string_view amount;      // the base-currency amount where the line has one, else its own
  std::string_view account_id;  // given by the profit-and-loss pass only
};
using PeriodLineVisitor = std::function<bool(const PeriodLine&)>;

// The posted lines of `fiscal_year`, periods 1 to 12, on profit-and-loss accounts whose id matches
// `pattern1` or `pattern2` (SQL LIKE patterns, bound; pass one twice for one), leaving out
// bookings of an opening journal. One pass serves both sides of the trend.
Result<void> for_each_profit_loss_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::string_view pattern1, std::string_view pattern2,
                                       const PeriodLineVisitor& visit);

// The posted lines of `fiscal_year`, periods 1 to 12, on the company's cash accounts (ids that
// begin with 10 or 11, whether or not the ledger has a row for the account: the cash is there
// either way).
Result<void> for_each_cash_period_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       const PeriodLineVisitor& visit);

// One posted cash line of an opening pass: `period_number` is not given.
using SideAmountVisitor = std::function<bool(std::string_view side, std::string_view amount)>;

// The posted cash lines that make up the cash at the start of `fiscal_year`, each counted once. A
// posted booking in period 0 is an opening: it carries the balances of the years before it (the
// year-end close writes one; so does an opening entered or imported by hand). So the lines are
// those of the latest year up to `fiscal_year` that has an opening, from its period 0 on, and of
// every year after it before `fiscal_year`, with period 0 of `fiscal_year`; without any opening,
// those of every earlier year. A year closed without an opening booking is then counted through
// its own lines, and an opening never beside the years it repeats.
Result<void> for_each_cash_opening_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                        const SideAmountVisitor& visit);
// The posted cash lines of `fiscal_year` outside period 0 (its opening) of bookings dated on or
// before `date` ("%Y-%m-%d", compared as text): with the year's opening, the cash up to that day.
Result<void> for_each_cash_year_line_through(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                             std::string_view date, const SideAmountVisitor& visit);

// One line of an open invoice on a receivable (13) or payable (16) account.
struct InvoiceLine {
  std::string_view account_id;
  std::string_view invoice_ref;
  std::string_view side;
  std::string_view amount;  // the base-currency amount where the line has one, else its own
  std::optional<std::string_view> effective_date;
};
using InvoiceLineVisitor = std::function<bool(const InvoiceLine&)>;

// The lines of posted bookings outside period 0 and outside opening journals on accounts whose id
// begins with 13 or 16 and that carry a non-empty invoice reference.
Result<void> for_each_invoice_line(storage::Pool& pool, std::string_view company_id, const InvoiceLineVisitor& visit);

// The posted bookings of one journal in one period of a fiscal year. A journal without any such
// booking has one row without a period.
struct JournalPeriodCount {
  std::string journal_id;
  std::string description;
  std::string journal_type;
  std::optional<std::int64_t> period_number;
  std::int64_t bookings = 0;
};

// The counts of the Bank, Purchase, Sales and Cash journals in periods 1 to 12 of `fiscal_year`.
Result<std::vector<JournalPeriodCount>> count_journal_bookings(storage::Pool& pool, std::string_view company_id,
                                                               std::int32_t fiscal_year);

// A recurring booking template with a next run date, its texts as stored.
struct RecurringTemplate {
  std::string id;
  std::string lines;  // the JSON array of its lines, unchecked
  std::optional<std::string> recurrence_interval;
  std::optional<std::int64_t> recurring_day;
  std::string next_run_date;
};

Result<std::vector<RecurringTemplate>> list_recurring_templates(storage::Pool& pool, std::string_view company_id);

// The first and last day of a period, as the books' calendar gives them.
using ledger::PeriodDays;

// The days of each of the periods 1 to 12 of `fiscal_year`: a stored period's own start and end
// date, else the calendar month the books' calendar gives it (ledger/fiscal_calendar.h), so
// that period 1 of a year from April is April of that year and period 12 March of the next. REQUIRES: `fiscal_year`
// within the calendar's range (1..9999 is).
Result<std::array<PeriodDays, 12>> period_days(storage::Pool& pool, std::string_view company_id,
                                               std::int32_t fiscal_year);

}  // namespace mendavor::reports
