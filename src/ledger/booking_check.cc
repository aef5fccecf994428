// The shared booking check: shape, amounts, year and period, references, closed periods.
#include "ledger/booking_check.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/validation.h"
#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "ledger/period_guard.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::ledger {
namespace {

// Values bound per lookup; well under SQLite's limit on parameters.
constexpr std::size_t kLookupChunk = 500;
// Fallback for a company without a base_currency setting. reference_problems and amount_decimals
// both pass it, so they agree on which bookings are in a foreign currency.
constexpr std::string_view kDefaultBaseCurrency = "EUR";

// A table the check looks values up in. The names are fixed here, never taken from a request.
struct Lookup {
  std::string_view sql_head;  // ends with "IN (": the placeholders and ")" follow
  bool per_company;
};
// In each of these statements ?1 is the company and the looked-up values start at ?2. The result
// column must be called id, since existing() reads it by that name.
constexpr Lookup kAccounts{"SELECT id FROM ledger_accounts WHERE company_id = ?1 AND id IN (", true};
constexpr Lookup kJournals{"SELECT id FROM journals WHERE company_id = ?1 AND id IN (", true};
constexpr Lookup kRelations{"SELECT id FROM relations WHERE company_id = ?1 AND id IN (", true};
// Currencies are one table for the whole installation; ?1 is bound but not used.
constexpr Lookup kCurrencies{"SELECT code AS id FROM currencies WHERE ?1 IS NOT NULL AND code IN (", false};

// Which of `values` the table holds (for the company, where it is per company).
template <class Db>
Result<std::set<std::string>> existing(Db& db, const Lookup& lookup, std::string_view company_id,
                                       const std::set<std::string>& values) {
  std::set<std::string> found;
  std::vector<std::string> all(values.begin(), values.end());
  // 1,200 values take three statements, of 500, 500 and 200. An empty set runs none and gives an
  // empty result.
  for (std::size_t start = 0; start < all.size(); start += kLookupChunk) {
    std::size_t count = std::min(kLookupChunk, all.size() - start);
    std::string sql(lookup.sql_head);
    storage::Params params{company_id};
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) sql += ',';
      // The placeholder number is i + 2 because ?1 holds the company: the first value of a chunk
      // is ?2 and the 500th is ?501. Only placeholders enter the SQL text; the values themselves
      // are bound.
      sql += fmt::format("?{}", i + 2);
      params.emplace_back(all[start + i]);
    }
    sql += ')';
    auto rows = TRY(db.fetch_all(sql, params));
    for (const auto& row : rows) found.insert(row.lenient_text("id").value_or(""));
  }
  return found;
}

std::string line_field(std::size_t line, std::string_view member) {
  return fmt::format("lines[{}].{}", line, member);
}

BookingProblem unknown(std::size_t booking, std::optional<std::size_t> line, std::string field, std::string value,
                       std::string_view what) {
  // The message is built before the return below moves value away. The word in what also ends the
  // error key, so "account" gives error.booking.unknown_account, and rewording it changes the key.
  std::string message = fmt::format("{} '{}' does not exist", what, value);
  return {booking,           line, std::move(field), std::move(value), fmt::format("error.booking.unknown_{}", what),
          std::move(message)};
}

// The currency a booking names when it is not in the base currency.
std::optional<std::string> foreign_currency(const Transaction& booking, std::string_view base) {
  // An absent currency, an empty one and the base currency itself all mean a base-currency
  // booking, which needs no row in currencies.
  if (!booking.currency || booking.currency->empty() || *booking.currency == base) return std::nullopt;
  return *booking.currency;
}

// Works in two passes. The first gathers the distinct ids of all bookings, so an account named by
// a thousand lines is looked up once; the second walks the bookings again and reports each unknown
// id at its position. Problems come out in booking order: journal, currency, then line by line.
// Ids are looked up under the company_id argument, not each booking's own company, so all bookings
// passed in must belong to that company.
template <class Db>
Result<std::vector<BookingProblem>> reference_problems(Db& db, std::string_view company_id,
                                                       std::span<const Transaction> bookings) {
  std::string base = storage::get_setting(db, company_id, "base_currency", kDefaultBaseCurrency);
  std::set<std::string> accounts, journals, relations, currencies;
  for (const auto& booking : bookings) {
    journals.insert(booking.journal_id);
    if (auto currency = foreign_currency(booking, base)) currencies.insert(*currency);
    for (const auto& line : booking.lines) {
      accounts.insert(line.account_id);
      if (line.relation_id) relations.insert(*line.relation_id);
    }
  }
  auto known_accounts = TRY(existing(db, kAccounts, company_id, accounts));
  auto known_journals = TRY(existing(db, kJournals, company_id, journals));
  auto known_relations = TRY(existing(db, kRelations, company_id, relations));
  auto known_currencies = TRY(existing(db, kCurrencies, company_id, currencies));

  std::vector<BookingProblem> problems;
  for (std::size_t b = 0; b < bookings.size(); ++b) {
    const Transaction& booking = bookings[b];
    if (!known_journals.contains(booking.journal_id)) {
      problems.push_back(unknown(b, std::nullopt, "journal_id", booking.journal_id, "journal"));
    }
    // Uses the same foreign_currency test as the gathering pass. If the two differed, a currency
    // that was never looked up would be reported as unknown.
    if (auto currency = foreign_currency(booking, base); currency && !known_currencies.contains(*currency)) {
      problems.push_back(unknown(b, std::nullopt, "currency", *currency, "currency"));
    }
    for (std::size_t l = 0; l < booking.lines.size(); ++l) {
      const TransactionLine& line = booking.lines[l];
      if (!known_accounts.contains(line.account_id)) {
        problems.push_back(unknown(b, l, line_field(l, "account_id"), line.account_id, "account"));
      }
      if (line.relation_id && !known_relations.contains(*line.relation_id)) {
        problems.push_back(unknown(b, l, line_field(l, "relation_id"), *line.relation_id, "relation"));
      }
    }
  }
  return problems;
}

// Builds the machine-readable refusal, such as "error.booking.all_lines_zero|field=lines&value=0".
// Text passed as extra is appended as it is and has to bring its own leading "&".
DomainError refusal(std::string_view key, std::string_view field, std::string_view value, std::string_view extra = {}) {
  return DomainError::validation(fmt::format("{}|field={}&value={}{}", key, field, value, extra));
}

// Rounding changes the value only if there are digits beyond the allowed places: with 2 places
// 12.34 stays as it is and passes, while 12.345 does not.
bool has_more_places(const Decimal& amount, int decimals) {
  return amount.round_dp(decimals) != amount;
}

bool has_more_integer_digits(const Decimal& amount) {
  // Ten to the power of kAmountIntegerDigits, computed on the first call and then kept. If the
  // constant were 3, 999.99 would pass and both 1000 and -1000 would be refused, as the sign is
  // dropped. The constant can't go above 38, or the __int128 loop would overflow.
  static const Decimal kFirstTooLarge = [] {
    __int128 power = 1;
    for (int i = 0; i < kAmountIntegerDigits; ++i) power *= 10;
    return Decimal::from_parts(power, 0);
  }();
  return amount.abs() >= kFirstTooLarge;
}

// An amount the audit file of its year could not hold.
Result<void> check_integer_digits(const Decimal& amount, std::string_view field) {
  if (!has_more_integer_digits(amount)) return {};
  return fail(refusal("error.booking.amount_too_large", field, amount.to_string(),
                      fmt::format("&integer_digits={}", kAmountIntegerDigits)));
}

// The places the booking's own amounts may have: its currency's, or the base currency's two.
template <class Db>
Result<int> amount_decimals(Db& db, const Transaction& booking) {
  std::string base = storage::get_setting(db, booking.company_id, "base_currency", kDefaultBaseCurrency);
  auto currency = foreign_currency(booking, base);
  if (!currency) return kBaseCurrencyDecimals;
  // check_one refuses unknown currencies before it calls this, so the fallback for a missing row
  // matters only to a caller that skips that step.
  auto decimals = TRY(db.fetch_optional("SELECT decimals FROM currencies WHERE code = ?1", {*currency}));
  return decimals ? static_cast<int>(decimals->lenient_int64("decimals").value_or(kBaseCurrencyDecimals))
                  : kBaseCurrencyDecimals;
}

// A booking in another currency balances in the base currency too: the reports and the audit file
// count its base amounts.
Result<void> check_base_balance(const Transaction& booking) {
  // Without any base amount there is nothing further to compare. Once one line has a base amount,
  // lines without one count with their own amount. For example, a debit with base 92.00 against
  // credits with bases 55.20 and 36.80 passes; with 36.79 it is refused with debit 92.00 and
  // credit 91.99.
  if (std::none_of(booking.lines.begin(), booking.lines.end(), [](const auto& l) { return l.base_amount; })) {
    return {};
  }
  Decimal debit, credit;
  for (const TransactionLine& line : booking.lines) {
    (line.debit_credit == DebitCredit::Debit ? debit : credit) += line.base_amount.value_or(line.amount);
  }
  if (debit == credit) return {};
  return fail(refusal("error.booking.base_not_balanced", "lines", "base_amount",
                      fmt::format("&debit={}&credit={}", debit.to_string(), credit.to_string())));
}

// Stops at the first line that is refused. The decimals argument applies to the lines' own amounts
// only; base amounts are held to kBaseCurrencyDecimals whatever the booking's currency.
Result<void> check_amounts(const Transaction& booking, int decimals) {
  bool all_zero = true;
  for (std::size_t l = 0; l < booking.lines.size(); ++l) {
    const TransactionLine& line = booking.lines[l];
    all_zero = all_zero && line.amount.is_zero();
    TRY(check_integer_digits(line.amount, line_field(l, "amount")));
    if (line.base_amount) TRY(check_integer_digits(*line.base_amount, line_field(l, "base_amount")));
    if (has_more_places(line.amount, decimals)) {
      return fail(refusal("error.booking.amount_places", line_field(l, "amount"), line.amount.to_string(),
                          fmt::format("&decimals={}", decimals)));
    }
    if (line.base_amount && has_more_places(*line.base_amount, kBaseCurrencyDecimals)) {
      return fail(refusal("error.booking.amount_places", line_field(l, "base_amount"), line.base_amount->to_string(),
                          fmt::format("&decimals={}", kBaseCurrencyDecimals)));
    }
  }
  // Decided after the loop, because a zero line is accepted as long as another line is not zero. A
  // booking without lines would end here too, as the flag starts out true.
  if (all_zero) return fail(refusal("error.booking.all_lines_zero", "lines", "0"));
  return check_base_balance(booking);
}

// The period a booking is labelled with is the one its date falls in by the company's calendar
// (or, where stored periods overlap, a stored period of that label holding the date): reports
// place each line in its period, so a label that disagrees with the date shows it in a month it
// does not belong to.
template <class Db>
Result<void> check_period_of_date(Db& db, const Transaction& booking) {
  const BookingPeriod of_date = TRY(booking_period_of(db, booking.company_id, booking.date));
  if (TRY(label_fits_date(db, booking.company_id, booking.fiscal_year, booking.period_number, booking.date, of_date))) {
    return {};
  }
  // The refusal names both the label the booking carries and the year and period its date falls
  // in, so the caller can show the period that would match.
  return fail(refusal("error.booking.period_not_of_date", "period_number",
                      std::to_string(unsigned{booking.period_number}),
                      fmt::format("&fiscal_year={}&date={}&date_fiscal_year={}&date_period={}", booking.fiscal_year,
                                  format_date(booking.date), of_date.fiscal_year, unsigned{of_date.period_number})));
}

// The year's range is tested first, so the queries and calendar lookups below only see years
// within the limits. The steps then narrow down: the period exists, the date lies in the year, the
// date fits the period.
template <class Db>
Result<void> check_year_and_period(Db& db, const Transaction& booking) {
  const auto year = booking.fiscal_year;
  if (year < kFirstFiscalYear || year > kLastFiscalYear) {
    return fail(refusal("error.booking.fiscal_year_out_of_range", "fiscal_year", std::to_string(year)));
  }
  // Numbers up to 12 need no stored row at this point, but a higher one such as 13 is accepted
  // only if the company has that period in fiscal_periods for that year.
  if (booking.period_number > 12) {
    auto period = TRY(db.fetch_optional(
        "SELECT 1 FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3",
        {booking.company_id, year, booking.period_number}));
    if (!period) {
      return fail(refusal("error.booking.unknown_period", "period_number",
                          std::to_string(unsigned{booking.period_number}), fmt::format("&fiscal_year={}", year)));
    }
  }
  auto span = TRY(ledger::fiscal_year_span(db, booking.company_id, year));
  // Both ends of the span belong to the year: for a year running from 1 January to 31 December, 31
  // December passes and the next day is refused.
  if (booking.date < span.first_day || span.last_day < booking.date) {
    return fail(refusal("error.booking.date_outside_fiscal_year", "date", format_date(booking.date),
                        fmt::format("&fiscal_year={}", year)));
  }
  return check_period_of_date(db, booking);
}

// Runs the checks from shape to closed period and returns the first failure. The shape check comes
// first as it needs no database. References precede amounts, since the allowed decimals are read
// from the currency's row.
template <class Db>
Result<void> check_one(Db& db, const Transaction& booking, BookingRules rules) {
  TRY(validate_transaction(booking));
  TRY(check_year_and_period(db, booking));
  auto problems = TRY(reference_problems(db, booking.company_id, std::span(&booking, 1)));
  // Only the first problem is returned here; callers that want the whole list use
  // find_reference_problems.
  if (!problems.empty()) return fail(problems.front().error());
  TRY(check_amounts(booking, TRY(amount_decimals(db, booking))));
  // The rule lifts only the closed-period check; everything above still applies to such a booking.
  if (rules.into_closed_period) return {};
  return ledger::require_open_period(db, booking.company_id, booking.fiscal_year, booking.period_number, booking.date);
}

}  // namespace

// The where text is put directly before the field, so it must carry its own separator:
// "bookings[2]." and "lines[0].account_id" give "bookings[2].lines[0].account_id".
DomainError BookingProblem::error(std::string_view where) const {
  return refusal(key, fmt::format("{}{}", where, field), value);
}

Result<std::vector<BookingProblem>> find_reference_problems(storage::Pool& pool, std::string_view company_id,
                                                            std::span<const Transaction> bookings) {
  return reference_problems(pool, company_id, bookings);
}

// Reads through the caller's transaction, so accounts, journals or relations inserted earlier in
// it count as existing before the commit.
Result<std::vector<BookingProblem>> find_reference_problems(storage::DbTransaction& db, std::string_view company_id,
                                                            std::span<const Transaction> bookings) {
  return reference_problems(db, company_id, bookings);
}

// Checking inside the transaction that will write the booking lets the checks see that
// transaction's own earlier changes, such as a period it has just added.
Result<void> check_booking(storage::DbTransaction& db, const Transaction& booking, BookingRules rules) {
  return check_one(db, booking, rules);
}

Result<void> check_booking(storage::Pool& pool, const Transaction& booking, BookingRules rules) {
  return check_one(pool, booking, rules);
}

// The two lists keep the order of the input, so the nth entry belongs to the nth booking: entries
// 0 and 3 with bookings 41 and 57 give "entries=0,3&bookings=41,57". The caller should pass at
// least one repeated entry, as an empty span still yields a conflict, with empty lists.
DomainError already_booked(std::span<const RepeatedEntry> repeated) {
  std::vector<std::size_t> entries;
  std::vector<std::int64_t> bookings;
  for (const RepeatedEntry& r : repeated) {
    entries.push_back(r.entry);
    bookings.push_back(r.booking_id);
  }
  return DomainError::conflict(
      fmt::format("error.booking.already_booked|entries={}&bookings={}", fmt::join(entries, ","),
                  fmt::join(bookings, ",")),
      fmt::format("Booked already: entries {} (bookings {}); nothing was booked. Send the request again with "
                  "force=true to book them anyway.",
                  fmt::join(entries, ", "), fmt::join(bookings, ", ")));
}

}  // namespace mendavor::ledger
