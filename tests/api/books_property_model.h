// The books property's own model of the figures the reports owe: the company's fiscal calendar,
// the posted lines placed in the fiscal year of their booking's date, and from them the cash at a
// year's start, the year's result, the two sides of the balance sheet, what each relation has open
// on the receivable and payable accounts, and the two bookings a year-end close owes. It works on
// the rows as SQLite holds them and asks the product nothing, so a report that places a booking by
// another calendar, or adds its figures another way, disagrees with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"

namespace mendavor::api::testing::model {

// The accounts the year-end close books on (the company's settings are left at these).
inline constexpr std::string_view kResultAccount = "99998";
inline constexpr std::string_view kEquityAccount = "99997";

struct YearPeriod {
  std::int32_t year = 0;
  int period = 0;
  friend bool operator==(const YearPeriod&, const YearPeriod&) = default;
};

// Twelve monthly periods from the first month of the year; a fiscal year is named after the
// calendar year it starts in (from April: 12 February 2025 is period 11 of 2024).
class FiscalCalendar {
 public:
  explicit FiscalCalendar(int start_month = 1) : start_month_(start_month) {}
  int start_month() const { return start_month_; }
  // The year and period of a date "YYYY-MM-DD" (anything after the day is ignored).
  YearPeriod place(std::string_view date) const;
  std::string first_day(std::int32_t year) const;
  std::string last_day(std::int32_t year) const;
  // Day `day` (1..28) of period `period` of `year`.
  std::string date_in(std::int32_t year, int period, int day) const;

 private:
  int start_month_;
};

struct Line {
  std::string account;
  std::string account_type;  // "Balance" or "ProfitLoss"; empty when the ledger has no such account
  std::optional<std::string> relation;
  Decimal amount;  // in the base currency: the base amount where the line has one
  bool debit = true;
  Decimal signed_amount() const { return debit ? amount : -amount; }
};

struct Booking {
  std::int64_t id = 0;
  std::string date;
  std::int32_t stored_year = 0;
  int stored_period = 0;
  bool posted = true;
  std::vector<Line> lines;
  // An opening booking: period 0, dated in the first period of its year.
  bool is_opening(const FiscalCalendar& calendar) const;
  // In period 0 but dated after the first period: it belongs to no opening.
  bool is_misplaced_opening(const FiscalCalendar& calendar) const;
  // Every line on the result or the equity account: the close's result booking.
  bool is_result_booking() const;
};

using Balances = std::map<std::string, Decimal>;  // account or relation -> signed, debit positive

// The sheet of one year as the model draws it: the balance accounts other than the result
// account, debit balances as assets and credit balances as liabilities, and the year's result
// that no close has booked yet (revenue minus expenses, less what the result account carries).
struct Sheet {
  Decimal assets;
  Decimal liabilities;
  Decimal result;
};

// The cash at a year's start as the trial balances carry it: the latest opening booking (period 0)
// of the year or an earlier one, and every cash line after it; without one, every cash line of the
// earlier years.
struct CashAtStart {
  Decimal cash;
  std::optional<std::int32_t> opening_year;  // the year of that opening booking
  Decimal opening;                           // its cash lines
  Decimal since;                             // the cash lines of the years from it to the year before
  Decimal not_carried;                       // the same years' lines on profit-and-loss accounts with a cash number
};

class Books {
 public:
  Books(FiscalCalendar calendar, std::vector<Booking> bookings) : calendar_(calendar), bookings_(std::move(bookings)) {}

  const FiscalCalendar& calendar() const { return calendar_; }
  const std::vector<Booking>& bookings() const { return bookings_; }
  std::int32_t year_of(const Booking& booking) const { return calendar_.place(booking.date).year; }
  // The years of the posted bookings.
  std::set<std::int32_t> years() const;

  // The books before the step that added `ids`: every figure below leaves those bookings out.
  Books without(const std::set<std::int64_t>& ids) const;

  CashAtStart cash_at_start(std::int32_t year) const;
  // The latest year up to `year` with a posted opening booking (period 0).
  std::optional<std::int32_t> opening_year(std::int32_t year) const;
  // Revenue minus expenses of the year: a profit is positive.
  Decimal result(std::int32_t year) const;
  // The signed balance of every account of `account_type` over the year's posted lines.
  Balances balances(std::int32_t year, std::string_view account_type) const;
  Sheet sheet(std::int32_t year) const;
  // What each relation has open on the accounts whose number starts with `prefix`, over the
  // posted lines of `year` and every earlier year: debit minus credit for debtors, credit minus
  // debit for creditors; relations with nothing open are left out.
  Balances open_items(std::int32_t year, std::string_view prefix, bool debtors) const;
  // The opening booking the close of `year` owes the next year: every balance account's balance,
  // the result account taking in the profit-and-loss accounts; balances of nothing left out.
  Balances closing_balances(std::int32_t year) const;
  // Each posted booking of the year with its lines as text: what a closed year must keep.
  std::map<std::int64_t, std::string> year_contents(std::int32_t year) const;

 private:
  template <class Visit>
  void for_each_posted_line(std::int32_t year, const Visit& visit) const;

  FiscalCalendar calendar_;
  std::vector<Booking> bookings_;
};

// The accounts whose lines are the cash of the liquidity trend: the numbers from 10 and 11. Only
// the balance accounts among them carry a balance into the next year; a profit-and-loss account
// starts every year at nothing, whatever its number.
bool is_cash_account(std::string_view account);

}  // namespace mendavor::api::testing::model
