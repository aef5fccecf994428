// The statements of the financial reports: the company's accounts, the posted lines of one or two
// fiscal years and the lines of the debtor or creditor accounts (both handed over row by row as
// they are read, never held), the company's name and the count of mailbox messages waiting.
//
// Every statement filters by company and binds its values. The line passes reach a year's
// bookings through idx_transactions_year_posted and each booking's lines by the booking key
// (idx_tl_booking_amounts), so they never scan the books and never run a query per account.
//
// Failure: Storage with the database's text. Thread-safe: each call borrows a pool connection for
// its own duration; no call opens a database transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// One posted booking line of a year pass. The texts live only during the visitor's call.
struct YearLine {
  std::int32_t fiscal_year = 0;
  std::string_view account_id;
  std::string_view side;    // "Debit" or "Credit" as stored
  std::string_view amount;  // the base-currency amount where the line has one, else its own
};
using YearLineVisitor = std::function<bool(const YearLine&)>;  // false stops the pass

// The booking days a pass counts, both ends included; an open end counts every day on that side.
struct DayWindow {
  std::optional<Date> first;
  std::optional<Date> last;
};

// Every line of the company's posted bookings of fiscal year `year1` or `year2` dated within
// `days`, in no particular order. For one year pass it twice: each line is visited once.
Result<void> for_each_year_line(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                std::int32_t year2, const DayWindow& days, const YearLineVisitor& visit);

// The period totals of the books (storage/period_totals.h) in place of a pass over the lines: a
// total of one year, period, journal, account and side, with the amount its lines add up to
// (the places the lines have).
struct PeriodTotalRow {
  std::int32_t fiscal_year = 0;
  std::int64_t period_number = 0;
  std::string account_id;
  std::string side;
  std::string amount;
};

// Which bookings' totals count: the posted ones (the statements), or all of them (the annual
// report's proposals, which count bookings an approval still holds).
enum class CountedBookings : std::uint8_t { Posted, All };

// The company's totals of the fiscal years `years` (at least one), in no particular order; or
// nothing when they cannot stand for the lines: before the first start's pass has added up the
// books (storage::totals_complete), or when a total holds an amount it does not add
// (storage::total_amount_text). The caller then reads the lines. One seek per year into the
// totals' key; the rows are a few per account and period, however many lines the year has.
Result<std::optional<std::vector<PeriodTotalRow>>> read_period_totals(storage::Pool& pool, std::string_view company_id,
                                                                      std::span<const std::int32_t> years,
                                                                      CountedBookings counted);

// The first and the last date of the posted bookings of `period_number` in `fiscal_year`, as
// stored (texts); nothing when it has none or they are not texts. Two seeks into the period's bookings by date
// (idx_transactions_period_dates).
struct BookingDates {
  std::string first;
  std::string last;
};
Result<std::optional<BookingDates>> period_booking_dates(storage::Pool& pool, std::string_view company_id,
                                                         std::int32_t fiscal_year, std::int64_t period_number);

// Whether a posted booking of the period is dated from `first` to `last` (texts, both ends
// included): one seek.
Result<bool> period_has_booking_within(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::int64_t period_number, std::string_view first, std::string_view last);

// The lines of the company's posted bookings of one period of `fiscal_year` dated within `days`,
// reached through that period's bookings: the cost of the period, not of the year.
Result<void> for_each_period_line(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                  std::int64_t period_number, const DayWindow& days, const YearLineVisitor& visit);

// One line naming a relation on an account that matches the open-item pattern.
struct OpenItemLine {
  std::string_view relation_id;
  std::optional<std::string_view> relation_name;  // nothing when no `relations` row has the id
  std::string_view side;
  std::string_view amount;  // the base-currency amount where the line has one, else its own
  std::string_view date;    // the booking's date as stored
  // A line with a base amount: its own amount and its booking's currency as stored.
  std::optional<std::string_view> own_amount;
  std::string_view currency;
};
using OpenItemLineVisitor = std::function<bool(const OpenItemLine&)>;

// Every line of the company's posted bookings of `through_year` and every fiscal year before it
// that names a relation and whose account id matches `account_pattern`, an SQL LIKE pattern used
// exactly as given (bound, never spliced into the statement), in no particular order. The lines
// are reached from the account index through the range of ids the pattern's fixed start allows
// (like_prefix_range), so the pass reads the lines of the matching accounts and nothing else of
// the books.
Result<void> for_each_open_item_line(storage::Pool& pool, std::string_view company_id, std::int32_t through_year,
                                     std::string_view account_pattern, const OpenItemLineVisitor& visit);

// The range [low, high) of texts in which every text that matches the LIKE `pattern` lies: from
// its characters before the first wildcard ('%' or '_'), in upper case up to them in lower case
// (LIKE ignores the case of ASCII letters) followed by a byte no UTF-8 text holds. A pattern that
// starts with a wildcard gives the empty text and a high end above every text.
struct TextRange {
  std::string low;
  std::string high;
};
TextRange like_prefix_range(std::string_view pattern);

// All ledger accounts of the company, by id in byte order.
Result<std::vector<LedgerAccount>> list_accounts(storage::Pool& pool, std::string_view company_id);

// The company's mailbox messages with status "pending".
Result<std::int64_t> count_pending_mailbox_messages(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::reports
