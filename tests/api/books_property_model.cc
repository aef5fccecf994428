// The books property's model of the figures: the fiscal calendar worked out by hand, and each
// report's figure added up from the posted lines in the year of their date.
#include "books_property_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace mendavor::api::testing::model {
namespace {

int number_at(std::string_view text, std::size_t from, std::size_t length) {
  int value = 0;
  if (text.size() >= from + length) std::from_chars(text.data() + from, text.data() + from + length, value);
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

YearPeriod FiscalCalendar::place(std::string_view date) const {
  const int year = number_at(date, 0, 4);
  const int month = number_at(date, 5, 2);
  if (month >= start_month_) return {year, month - start_month_ + 1};
  return {year - 1, month + 12 - start_month_ + 1};
}

std::string FiscalCalendar::first_day(std::int32_t year) const {
  return fmt::format("{:04}-{:02}-01", year, start_month_);
}

std::string FiscalCalendar::last_day(std::int32_t year) const {
  const int last_year = start_month_ == 1 ? year : year + 1;
  const int last_month = start_month_ == 1 ? 12 : start_month_ - 1;
  return fmt::format("{:04}-{:02}-{:02}", last_year, last_month, days_in_month(last_year, last_month));
}

std::string FiscalCalendar::date_in(std::int32_t year, int period, int day) const {
  const int months = start_month_ + period - 2;  // months after January of `year`
  return fmt::format("{:04}-{:02}-{:02}", year + months / 12, months % 12 + 1, day);
}

bool Booking::is_result_booking() const {
  return !lines.empty() && std::ranges::all_of(lines, [](const Line& line) {
    return line.account == kResultAccount || line.account == kEquityAccount;
  });
}

bool Booking::is_opening(const FiscalCalendar& calendar) const {
  return stored_period == 0 && calendar.place(date).period == 1;
}

bool Booking::is_misplaced_opening(const FiscalCalendar& calendar) const {
  return stored_period == 0 && !is_opening(calendar);
}

bool is_cash_account(std::string_view account) {
  return account.starts_with("10") || account.starts_with("11");
}

std::set<std::int32_t> Books::years() const {
  std::set<std::int32_t> years;
  for (const Booking& booking : bookings_) {
    if (booking.posted) years.insert(year_of(booking));
  }
  return years;
}

Books Books::without(const std::set<std::int64_t>& ids) const {
  std::vector<Booking> kept;
  for (const Booking& booking : bookings_) {
    if (!ids.contains(booking.id)) kept.push_back(booking);
  }
  return Books(calendar_, std::move(kept));
}

// An opening booking dated outside its year's first period repeats balances of another year: no
// year's figures take it in (the calendar's invariant names it).
template <class Visit>
void Books::for_each_posted_line(std::int32_t year, const Visit& visit) const {
  for (const Booking& booking : bookings_) {
    if (!booking.posted || year_of(booking) != year || booking.is_misplaced_opening(calendar_)) continue;
    for (const Line& line : booking.lines) visit(booking, line);
  }
}

std::optional<std::int32_t> Books::opening_year(std::int32_t year) const {
  std::optional<std::int32_t> found;
  for (const Booking& booking : bookings_) {
    const std::int32_t placed = year_of(booking);
    if (booking.posted && booking.is_opening(calendar_) && placed <= year && (!found || placed > *found)) {
      found = placed;
    }
  }
  return found;
}

// An opening booking repeats the cash of the years before it, so those are not added to it; one
// dated outside its year's first period counts nowhere.
CashAtStart Books::cash_at_start(std::int32_t year) const {
  CashAtStart cash{.opening_year = opening_year(year)};
  for (const Booking& booking : bookings_) {
    const std::int32_t placed = year_of(booking);
    if (!booking.posted || placed > year || booking.is_misplaced_opening(calendar_)) continue;
    if (cash.opening_year && placed < *cash.opening_year) continue;
    const bool opening = booking.is_opening(calendar_);
    if (placed == year && !opening) continue;  // the year's own movements
    for (const Line& line : booking.lines) {
      if (!is_cash_account(line.account)) continue;
      if (line.account_type == "ProfitLoss") cash.not_carried += line.signed_amount();
      if (line.account_type != "Balance") continue;
      (opening ? cash.opening : cash.since) += line.signed_amount();
    }
  }
  cash.cash = cash.opening + cash.since;
  return cash;
}

Decimal Books::result(std::int32_t year) const {
  Decimal result;
  for_each_posted_line(year, [&](const Booking&, const Line& line) {
    if (line.account_type == "ProfitLoss") result -= line.signed_amount();
  });
  return result;
}

Balances Books::balances(std::int32_t year, std::string_view account_type) const {
  Balances balances;
  for_each_posted_line(year, [&](const Booking&, const Line& line) {
    if (line.account_type == account_type) balances[line.account] += line.signed_amount();
  });
  return balances;
}

Sheet Books::sheet(std::int32_t year) const {
  Sheet sheet{.result = result(year)};
  for (const auto& [account, balance] : balances(year, "Balance")) {
    if (account == kResultAccount) {
      sheet.result -= balance;  // the part of the result a close has booked to equity
    } else if (balance.is_positive()) {
      sheet.assets += balance;
    } else {
      sheet.liabilities -= balance;
    }
  }
  return sheet;
}

Balances Books::open_items(std::int32_t year, std::string_view prefix, bool debtors) const {
  Balances open;
  for (const Booking& booking : bookings_) {
    if (!booking.posted || year_of(booking) > year) continue;
    for (const Line& line : booking.lines) {
      if (!line.relation || !line.account.starts_with(prefix)) continue;
      open[*line.relation] += debtors ? line.signed_amount() : -line.signed_amount();
    }
  }
  std::erase_if(open, [](const auto& item) { return item.second.is_zero(); });
  return open;
}

Balances Books::closing_balances(std::int32_t year) const {
  Balances closing = balances(year, "Balance");
  for (const auto& [account, balance] : balances(year, "ProfitLoss")) closing[std::string(kResultAccount)] += balance;
  const Decimal smallest = Decimal::from_parts(1, 3);
  std::erase_if(closing, [&](const auto& entry) { return entry.second.abs() < smallest; });
  return closing;
}

std::map<std::int64_t, std::string> Books::year_contents(std::int32_t year) const {
  std::map<std::int64_t, std::string> contents;
  for_each_posted_line(year, [&](const Booking& booking, const Line& line) {
    std::string& text = contents[booking.id];
    text += text.empty() ? booking.date + ": " : ", ";
    text += fmt::format("{} {} {}", line.account, line.debit ? "D" : "C", line.amount);
  });
  return contents;
}

}  // namespace mendavor::api::testing::model
