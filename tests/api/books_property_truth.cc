// The books property's view of the company's rows, read straight from SQLite: the lines added up
// as the reports and the integrity check should add them, the bookings as the planner needs them,
// and the fingerprint that a refused request must leave unchanged.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "books_property_fixture.h"

namespace mendavor::api::testing {
namespace {

Decimal amount_of(const std::optional<std::string>& text) {
  if (!text) return Decimal();
  auto parsed = Decimal::parse(*text);
  return parsed ? *parsed : Decimal();
}

void add(Sides& sides, bool debit, const Decimal& amount) {
  (debit ? sides.debit : sides.credit) += amount;
}

}  // namespace

Sides BooksTruth::year_total(std::int32_t year) const {
  Sides total;
  auto found = posted.find(year);
  if (found == posted.end()) return total;
  for (const auto& [account, sides] : found->second) {
    total.debit += sides.debit;
    total.credit += sides.credit;
  }
  return total;
}

bool BooksTruth::really_balanced() const {
  return why_not_balanced().empty();
}

// Empty when the books balance: every line together, the posted lines of every year in the base
// currency, and no line on an account the chart does not have.
std::string BooksTruth::why_not_balanced() const {
  std::vector<std::string> reasons;
  if (all_lines.debit != all_lines.credit) {
    reasons.push_back(fmt::format("all lines debit {} vs credit {}", all_lines.debit, all_lines.credit));
  }
  for (const auto& [year, accounts] : posted) {
    Sides total = year_total(year);
    if (total.debit != total.credit) {
      reasons.push_back(fmt::format("posted lines of {} debit {} vs credit {}", year, total.debit, total.credit));
    }
  }
  if (!lines_on_missing_accounts.empty()) {
    reasons.push_back(fmt::format("{} lines on accounts without a ledger row (first: {})",
                                  lines_on_missing_accounts.size(), lines_on_missing_accounts.front()));
  }
  return fmt::format("{}", fmt::join(reasons, "; "));
}

std::vector<storage::Row> BooksProperty::rows_of(std::string_view sql, const storage::Params& params) {
  auto rows = pool().fetch_all(sql, params);
  EXPECT_TRUE(rows) << sql << ": " << rows.error().message();
  return rows ? std::move(*rows) : std::vector<storage::Row>{};
}

std::vector<std::string> BooksProperty::ids_of(std::string_view sql, const storage::Params& params) {
  std::vector<std::string> ids;
  for (const auto& row : rows_of(sql, params)) {
    const std::string& column = row.names().at(0);
    ids.push_back(row.lenient_text(column).value_or(fmt::format("{}", row.lenient_int64(column).value_or(0))));
  }
  return ids;
}

std::set<std::string> BooksProperty::set_of(std::string_view sql, const storage::Params& params) {
  auto ids = ids_of(sql, params);
  return {ids.begin(), ids.end()};
}

std::vector<BookingRow> BooksProperty::bookings() {
  std::vector<BookingRow> found;
  for (const auto& row : rows_of(
           "SELECT t.id, t.is_posted, COALESCE(t.reverses_id, 0) AS reverses, t.reverses_id IS NOT NULL AS is_storno, "
           "EXISTS (SELECT 1 FROM transactions r WHERE r.company_id = t.company_id AND r.reverses_id = t.id) "
           "AS has_storno, EXISTS (SELECT 1 FROM fiscal_periods p WHERE p.company_id = t.company_id "
           "AND p.fiscal_year = t.fiscal_year AND p.period_number = t.period_number AND p.status = 'Closed') "
           "AS closed, substr(t.date, 1, 10) AS date, NOT EXISTS (SELECT 1 FROM transaction_lines l "
           "WHERE l.company_id = t.company_id AND l.transaction_id = t.id AND l.account_id NOT IN (?2, ?3)) "
           "AS of_close "
           "FROM transactions t WHERE t.company_id = ?1 ORDER BY t.id",
           {kCompany, model::kResultAccount, model::kEquityAccount})) {
    found.push_back(BookingRow{.id = row.lenient_int64("id").value_or(0),
                               .posted = row.lenient_int64("is_posted").value_or(1) != 0,
                               .reverses = row.lenient_int64("reverses").value_or(0),
                               .is_storno = row.lenient_int64("is_storno").value_or(0) != 0,
                               .has_storno = row.lenient_int64("has_storno").value_or(0) != 0,
                               .closed = row.lenient_int64("closed").value_or(0) != 0,
                               .date = row.lenient_text("date").value_or(""),
                               .of_close = row.lenient_int64("of_close").value_or(0) != 0});
  }
  return found;
}

Chart BooksProperty::read_chart() {
  return Chart{
      .accounts = ids_of("SELECT id FROM ledger_accounts WHERE company_id = ?1 ORDER BY id"),
      .journals = ids_of("SELECT id FROM journals WHERE company_id = ?1 ORDER BY id"),
      .relations = ids_of("SELECT id FROM relations WHERE company_id = ?1 ORDER BY id"),
      .rated_currencies = ids_of(
          "SELECT code FROM currencies WHERE active = 1 AND code <> 'EUR' AND EXISTS (SELECT 1 "
          "FROM exchange_rates r WHERE r.from_currency = code AND r.to_currency = 'EUR' AND r.date <= '2024-01-01') "
          "ORDER BY code",
          {}),
  };
}

std::vector<VatCodeRow> BooksProperty::vat_codes() {
  std::vector<VatCodeRow> codes;
  for (const auto& row : rows_of("SELECT id, CAST(rate AS REAL) AS rate, to_pay_account_id, to_claim_account_id "
                                 "FROM vat_codes WHERE company_id = ?1 ORDER BY id")) {
    codes.push_back(VatCodeRow{.id = row.lenient_text("id").value_or(""),
                               .rate = row.lenient_double("rate").value_or(0),
                               .to_pay_account_id = row.lenient_text("to_pay_account_id"),
                               .to_claim_account_id = row.lenient_text("to_claim_account_id")});
  }
  return codes;
}

BooksTruth BooksProperty::read_truth() {
  BooksTruth truth;
  for (const auto& line :
       rows_of("SELECT l.transaction_id, l.line_nr, l.account_id, l.amount, l.base_amount, l.debit_credit, "
               "t.fiscal_year, t.is_posted, "
               "EXISTS (SELECT 1 FROM ledger_accounts a WHERE a.company_id = l.company_id AND a.id = l.account_id) "
               "AS has_account FROM transaction_lines l LEFT JOIN transactions t "
               "ON t.company_id = l.company_id AND t.id = l.transaction_id WHERE l.company_id = ?1 "
               "ORDER BY l.transaction_id, l.line_nr")) {
    const bool debit = line.lenient_text("debit_credit") == "Debit";
    const Decimal amount = amount_of(line.lenient_text("amount"));
    add(truth.all_lines, debit, amount);
    const std::string account = line.lenient_text("account_id").value_or("");
    if (line.lenient_int64("has_account").value_or(0) == 0) {
      truth.lines_on_missing_accounts.push_back(fmt::format("booking {} line {} on {}",
                                                            line.lenient_int64("transaction_id").value_or(0),
                                                            line.lenient_int64("line_nr").value_or(0), account));
    }
    auto year = line.lenient_int64("fiscal_year");
    if (!year || line.lenient_int64("is_posted").value_or(0) == 0) continue;
    auto base = line.lenient_text("base_amount");
    add(truth.posted[static_cast<std::int32_t>(*year)][account], debit, base ? amount_of(base) : amount);
    ++truth.posted_lines[static_cast<std::int32_t>(*year)];
  }
  return truth;
}

// Counts and sums of everything a refused request could have written.
Fingerprint BooksProperty::fingerprint() {
  auto row = pool().fetch_one(
      "SELECT (SELECT COUNT(*) FROM transactions WHERE company_id = ?1) AS bookings, "
      "(SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND is_posted = 1) AS posted, "
      "(SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1) AS lines, "
      "(SELECT COUNT(*) FROM ledger_accounts WHERE company_id = ?1) AS accounts, "
      "(SELECT COUNT(*) FROM journals WHERE company_id = ?1) AS journals, "
      "(SELECT COUNT(*) FROM relations WHERE company_id = ?1) AS relations, "
      "(SELECT COUNT(*) FROM vat_codes WHERE company_id = ?1) AS vat_codes, "
      "(SELECT COUNT(*) FROM approval_rules WHERE company_id = ?1) AS rules, "
      "(SELECT COUNT(*) FROM exchange_rates) AS rates, "
      "(SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'booked') AS staged_booked, "
      "(SELECT group_concat(amount || debit_credit || account_id, ',') FROM "
      "(SELECT amount, debit_credit, account_id FROM transaction_lines WHERE company_id = ?1 "
      "ORDER BY transaction_id, line_nr)) AS amounts",
      {kCompany});
  EXPECT_TRUE(row) << row.error().message();
  if (!row) return {};
  Fingerprint print{.amounts = row->lenient_text("amounts").value_or("")};
  for (const std::string& name : row->names()) {
    if (name != "amounts") print.counts += fmt::format("{}={} ", name, row->lenient_int64(name).value_or(-1));
  }
  return print;
}

}  // namespace mendavor::api::testing
