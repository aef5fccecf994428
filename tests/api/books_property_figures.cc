// The invariants of the model's figures. After every step: every booking lies in the fiscal year
// and period of its date; a close booked its result on the year's last day and the opening on the
// next year's first day, with the model's amounts; a closed year keeps the bookings it was closed
// with; and for every year the liquidity trend opens with the cash at the year's start, the
// balance sheet's sides differ by the year's result and show it with balancing totals, and the
// debtors and creditors equal the relations' lines on the receivable and payable accounts of that
// year and every earlier one, in base amounts.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "books_property_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kCalendar = "a booking lies in the fiscal year and period of its date";
constexpr std::string_view kClose = "the close books the year's result on its last day and the opening on the next";
constexpr std::string_view kClosedYear = "a closed year keeps the bookings it was closed with";
constexpr std::string_view kLiquidity = "the liquidity trend opens with the cash at the year's start";
constexpr std::string_view kSheetSides = "the balance sheet's sides differ by the year's result";
constexpr std::string_view kSheetResult = "the balance sheet shows the year's result and balancing totals";

std::string_view open_items_invariant(bool debtors) {
  return debtors ? "the debtors equal the relations' lines on the receivable accounts"
                 : "the creditors equal the relations' lines on the payable accounts";
}

std::string balances_text(const model::Balances& balances) {
  if (balances.empty()) return "nothing";
  std::vector<std::string> parts;
  for (const auto& [name, balance] : balances) parts.push_back(fmt::format("{} {}", name, balance));
  return fmt::format("{}", fmt::join(parts, ", "));
}

model::Balances signed_lines(const model::Booking& booking) {
  model::Balances sums;
  for (const model::Line& line : booking.lines) sums[line.account] += line.signed_amount();
  std::erase_if(sums, [](const auto& entry) { return entry.second.is_zero(); });
  return sums;
}

// Where a close booking stands against where the model puts it.
std::optional<std::string> misplaced(const model::Booking& booking, std::int32_t year, int period,
                                     std::string_view date) {
  if (booking.stored_year == year && booking.stored_period == period && booking.date == date) return std::nullopt;
  return fmt::format("booking {} is dated {} in {} period {}; it belongs on {} in {} period {}", booking.id,
                     booking.date, booking.stored_year, booking.stored_period, date, year, period);
}

// The two sides of the balance sheet with the result line on one of them: the sheet's own fields
// for them, kept apart from the other figures so that their names are read in one place only.
struct BalancingTotals {
  Decimal assets_side;
  Decimal liabilities_side;
};

std::optional<BalancingTotals> balancing_totals(const json::Value& sheet) {
  static constexpr std::string_view kAssetsSide = "total_assets_with_result";
  static constexpr std::string_view kLiabilitiesSide = "total_liabilities_with_result";
  const json::Value* assets = sheet.find(kAssetsSide);
  const json::Value* liabilities = sheet.find(kLiabilitiesSide);
  if (!assets || !liabilities || !assets->is_string() || !liabilities->is_string()) return std::nullopt;
  return BalancingTotals{decimal_at(sheet, kAssetsSide), decimal_at(sheet, kLiabilitiesSide)};
}

}  // namespace

model::Books BooksProperty::read_model() {
  std::vector<model::Booking> bookings;
  for (const auto& row :
       rows_of("SELECT t.id, substr(t.date, 1, 10) AS date, t.fiscal_year, t.period_number, t.is_posted, "
               "l.account_id, COALESCE(a.account_type, '') AS account_type, l.relation_id, "
               "COALESCE(l.base_amount, l.amount) AS amount, l.debit_credit FROM transactions t "
               "LEFT JOIN transaction_lines l ON l.company_id = t.company_id AND l.transaction_id = t.id "
               "LEFT JOIN ledger_accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
               "WHERE t.company_id = ?1 ORDER BY t.id, l.line_nr")) {
    const auto number = [&](std::string_view column) { return row.lenient_int64(column).value_or(0); };
    const std::int64_t id = number("id");
    if (bookings.empty() || bookings.back().id != id) {
      bookings.push_back(model::Booking{.id = id,
                                        .date = row.lenient_text("date").value_or(""),
                                        .stored_year = static_cast<std::int32_t>(number("fiscal_year")),
                                        .stored_period = static_cast<int>(number("period_number")),
                                        .posted = number("is_posted") != 0});
    }
    auto account = row.lenient_text("account_id");
    if (!account) continue;  // a booking without lines
    auto amount = Decimal::parse(row.lenient_text("amount").value_or("0"));
    bookings.back().lines.push_back(model::Line{.account = *account,
                                                .account_type = row.lenient_text("account_type").value_or(""),
                                                .relation = row.lenient_text("relation_id"),
                                                .amount = amount ? *amount : Decimal(),
                                                .debit = row.lenient_text("debit_credit") == "Debit"});
  }
  return model::Books(calendar_, std::move(bookings));
}

void BooksProperty::check_figures(const StepRecord& step, std::vector<Violation>& out) {
  const model::Books books = read_model();
  check_calendar(books, out);
  check_close(step, books, out);
  check_closed_years(step, books, out);
  std::set<std::int32_t> years = books.years();
  years.merge(booked_years());
  years.insert(today_year());
  for (std::int32_t year : years) {
    if (year < 1900 || year > 9999) continue;
    check_liquidity_opening(year, books, out);
    check_balance_sheet(year, books, out);
    check_open_items(year, books, true, out);
    check_open_items(year, books, false, out);
  }
}

// Period 0 is the opening of the year's first period, a period above 12 one the company added
// after its last.
void BooksProperty::check_calendar(const model::Books& books, std::vector<Violation>& out) {
  std::vector<std::string> misplaced_bookings;
  for (const model::Booking& booking : books.bookings()) {
    const model::YearPeriod placed = calendar_.place(booking.date);
    const int stored = booking.stored_period;
    const bool period_fits =
        stored == placed.period || (stored == 0 && placed.period == 1) || (stored > 12 && placed.period == 12);
    if (booking.stored_year == placed.year && period_fits) continue;
    misplaced_bookings.push_back(fmt::format("booking {} dated {} is in {} period {}, its date in {} period {}",
                                             booking.id, booking.date, booking.stored_year, stored, placed.year,
                                             placed.period));
  }
  report_rows(
      misplaced_bookings, kCalendar,
      fmt::format("bookings outside their date's period (the year starts in month {})", calendar_.start_month()), out);
}

// The bookings the close added: the result booking (every line on the result or the equity
// account) of the model's result before the close, and the opening booking of the balances the
// year then has. A first close owes both (the result booking when there is a result, the opening
// when a balance is left); a repeated one only what it adds again.
void BooksProperty::check_close(const StepRecord& step, const model::Books& books, std::vector<Violation>& out) {
  if (!step.call.closes_year || step.status != 200) return;
  const std::int32_t year = *step.call.closes_year;
  auto answer = json::parse(step.answer);
  const json::Value* status = answer && answer->is_object() ? answer->find("status") : nullptr;
  const bool first = status && status->is_string() && status->as_string() == "closed";

  std::set<std::int64_t> added;
  std::vector<const model::Booking*> results;
  std::vector<const model::Booking*> openings;
  for (const model::Booking& booking : books.bookings()) {
    if (ids_before_step_.contains(booking.id)) continue;
    added.insert(booking.id);
    (booking.is_result_booking() ? results : openings).push_back(&booking);
  }
  std::vector<std::string> problems;
  if (results.size() > 1 || openings.size() > 1) {
    problems.push_back(fmt::format("it added {} result and {} opening bookings", results.size(), openings.size()));
  }

  const Decimal result = books.without(added).result(year);
  model::Balances owed_result;
  if (!result.is_zero()) {
    owed_result[std::string(model::kResultAccount)] = result;
    owed_result[std::string(model::kEquityAccount)] = -result;
  }
  if (!results.empty()) {
    if (auto wrong = misplaced(*results.front(), year, 12, calendar_.last_day(year))) problems.push_back(*wrong);
    if (signed_lines(*results.front()) != owed_result) {
      problems.push_back(fmt::format("the result booking carries {}, the year's result {} owes {}",
                                     balances_text(signed_lines(*results.front())), result,
                                     balances_text(owed_result)));
    }
  } else if (first && !result.is_zero()) {
    problems.push_back(fmt::format("no result booking for the year's result {}", result));
  }

  std::set<std::int64_t> opening_ids;
  for (const model::Booking* opening : openings) opening_ids.insert(opening->id);
  const model::Balances owed_opening = books.without(opening_ids).closing_balances(year);
  if (!openings.empty()) {
    if (auto wrong = misplaced(*openings.front(), year + 1, 0, calendar_.first_day(year + 1)))
      problems.push_back(*wrong);
    if (signed_lines(*openings.front()) != owed_opening) {
      problems.push_back(fmt::format("the opening booking carries {}, the balances at the year's end are {}",
                                     balances_text(signed_lines(*openings.front())), balances_text(owed_opening)));
    }
  } else if (first && !owed_opening.empty()) {
    problems.push_back(fmt::format("no opening booking for the balances {}", balances_text(owed_opening)));
  }
  if (!problems.empty()) {
    out.push_back({std::string(kClose),
                   fmt::format("close of {} (the year runs {} to {}): {}", year, calendar_.first_day(year),
                               calendar_.last_day(year), fmt::join(problems, "; ")),
                   true});
  }
}

// Every closed year against its bookings as the close left them. A repeated close of a year is
// not held to the earlier state: it may book again what was taken out, and it takes the year's
// bookings anew.
void BooksProperty::check_closed_years(const StepRecord& step, const model::Books& books, std::vector<Violation>& out) {
  for (const auto& [year, kept] : closed_years_) {
    if (step.call.closes_year == year) continue;
    const auto now = books.year_contents(year);
    std::vector<std::string> changes;
    for (const auto& [id, contents] : now) {
      auto found = kept.find(id);
      if (found == kept.end()) {
        changes.push_back(fmt::format("booking {} came in ({})", id, contents));
      } else if (found->second != contents) {
        changes.push_back(fmt::format("booking {} changed from ({}) to ({})", id, found->second, contents));
      }
    }
    for (const auto& [id, contents] : kept) {
      if (!now.contains(id)) changes.push_back(fmt::format("booking {} went ({})", id, contents));
    }
    report_rows(changes, kClosedYear, fmt::format("changes in the closed year {}", year), out);
  }
}

std::optional<json::Value> BooksProperty::report_of(std::string_view route, std::int32_t year,
                                                    std::string_view invariant, std::vector<Violation>& out) {
  auto answer =
      call("GET", fmt::format("/api/v1/reports/{}?company_id={}&fiscal_year={}", route, kCompany, year), {root_});
  auto body = json::parse(answer.body);
  if (answer.status != 200 || !body || !body->is_object()) {
    out.push_back({std::string(invariant),
                   fmt::format("year {}: {} answers {} {}", year, route, answer.status, shortened(answer.body))});
    return std::nullopt;
  }
  return *body;
}

// The cash at a year's start counted once: an opening booking repeats the years before it.
void BooksProperty::check_liquidity_opening(std::int32_t year, const model::Books& books, std::vector<Violation>& out) {
  auto trend = report_of("liquidity-trend", year, kLiquidity, out);
  if (!trend) return;
  const Decimal shown = decimal_at(*trend, "opening_balance");
  const model::CashAtStart cash = books.cash_at_start(year);
  if (shown == cash.cash) return;
  const std::string from = cash.opening_year ? fmt::format(
                                                   "the opening booking of {} holds {} and the cash lines "
                                                   "after it to the year's start {}",
                                                   *cash.opening_year, cash.opening, cash.since)
                                             : fmt::format(
                                                   "no opening booking: the cash lines of the earlier "
                                                   "years {}",
                                                   cash.since);
  out.push_back({std::string(kLiquidity),
                 fmt::format("year {} (from {}): opening_balance {}, the cash at the year's start {} ({}; "
                             "profit-and-loss accounts with a cash number hold {} in those years, which no "
                             "year carries over)",
                             year, calendar_.first_day(year), shown, cash.cash, from, cash.not_carried)});
}

// The sheet's totals as they stand (debit balances against credit balances) must differ by the
// result no close has booked yet; the sheet itself must show that result and two equal sides.
void BooksProperty::check_balance_sheet(std::int32_t year, const model::Books& books, std::vector<Violation>& out) {
  auto sheet = report_of("balance-sheet", year, kSheetSides, out);
  if (!sheet) return;
  const Decimal assets = decimal_at(*sheet, "total_assets");
  const Decimal liabilities = decimal_at(*sheet, "total_liabilities");
  const model::Sheet owed = books.sheet(year);
  const std::string figures = fmt::format(
      "year {}: total_assets {}, total_liabilities {}; the model's assets {}, liabilities {} and result "
      "still to book {} (revenue minus expenses {})",
      year, assets, liabilities, owed.assets, owed.liabilities, owed.result, books.result(year));
  if (assets - liabilities != owed.result) {
    out.push_back({std::string(kSheetSides), fmt::format("{}: the sides differ by {}", figures, assets - liabilities)});
  }
  auto sides = balancing_totals(*sheet);
  if (!sides) {
    out.push_back({std::string(kSheetResult), fmt::format("{}: the sheet has no balancing totals", figures)});
    return;
  }
  // What the balancing totals add to the account totals is the result line (a profit on the
  // liabilities' side, a loss on the assets').
  const Decimal shown_result = (sides->liabilities_side - liabilities) - (sides->assets_side - assets);
  if (sides->assets_side != sides->liabilities_side || shown_result != owed.result) {
    out.push_back(
        {std::string(kSheetResult), fmt::format("{}: balancing totals {} and {}, a result line of {}", figures,
                                                sides->assets_side, sides->liabilities_side, shown_result)});
  }
}

void BooksProperty::check_open_items(std::int32_t year, const model::Books& books, bool debtors,
                                     std::vector<Violation>& out) {
  const std::string_view invariant = open_items_invariant(debtors);
  auto report = report_of(debtors ? "debtors" : "creditors", year, invariant, out);
  if (!report) return;
  model::Balances shown;
  if (const json::Value* items = report->find("items"); items && items->is_array()) {
    for (const json::Value& item : items->as_array()) {
      const json::Value* relation = item.find("relation_id");
      shown[relation && relation->is_string() ? std::string(relation->as_string()) : "?"] = decimal_at(item, "balance");
    }
  }
  const model::Balances owed = books.open_items(year, debtors ? "130" : "160", debtors);
  Decimal owed_total;
  for (const auto& [relation, balance] : owed) owed_total += balance;
  const Decimal shown_total = decimal_at(*report, "total_open");
  if (shown == owed && shown_total == owed_total) return;
  out.push_back({std::string(invariant),
                 fmt::format("year {} and earlier: the report lists {} (total_open {}), the lines in base amounts "
                             "leave {} (total {})",
                             year, balances_text(shown), shown_total, balances_text(owed), owed_total)});
}

void BooksProperty::note_step(const StepRecord& step) {
  if (!step.call.closes_year || step.status != 200) return;
  const std::int32_t year = *step.call.closes_year;
  closed_years_[year] = read_model().year_contents(year);
  // Time goes on into the next year once the year of today is closed.
  if (year == today_year()) set_today(fmt::format("{:04}{}", std::stoi(today_.substr(0, 4)) + 1, today_.substr(4)));
}

}  // namespace mendavor::api::testing
