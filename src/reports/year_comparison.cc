// The year comparison and its percentage text.
#include "reports/year_comparison.h"

#include "reports/report_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {
namespace {

// The decimal text cut after its first fraction digit, or given one zero fraction digit. Cutting
// the text keeps the sign of a small negative value ("-0.04" -> "-0.0").
std::string one_fraction_digit(const Decimal& value) {
  std::string text = value.to_string();
  const auto point = text.find('.');
  if (point == std::string::npos) return text + ".0";
  text.resize(point + 2);
  return text;
}

}  // namespace

Result<std::string> percentage_change_text(const Decimal& before, const Decimal& after) {
  if (before.is_zero()) return std::string("0.0");
  auto change = TRY(subtract_exactly(after, before));
  auto scaled = change.checked_mul(Decimal(100));
  auto quotient = scaled ? scaled->checked_div(before) : std::nullopt;
  if (!quotient) return fail(DomainError::internal("a percentage change is out of the decimal range"));
  return one_fraction_digit(*quotient);
}

Result<YearComparison> compare_years(std::span<const LedgerAccount> accounts, const YearTotals& totals,
                                     std::int32_t year1, std::int32_t year2) {
  YearComparison report{year1, year2, {}, {}};
  for (const TotalledAccount& account : totalled_accounts(accounts, totals)) {
    const AccountFigures& first = totals.of(account.id, 0);
    const AccountFigures& second = totals.of(account.id, 1);
    if (first.debit.is_zero() && first.credit.is_zero() && second.debit.is_zero() && second.credit.is_zero()) continue;
    ComparisonTotals& t = report.totals;
    TRY(add_exactly(t.year1_debit, first.debit));
    TRY(add_exactly(t.year1_credit, first.credit));
    TRY(add_exactly(t.year2_debit, second.debit));
    TRY(add_exactly(t.year2_credit, second.credit));
    report.lines.push_back({std::string(account.id), account.description(), account.type(), first.debit, first.credit,
                            first.balance, second.debit, second.credit, second.balance,
                            TRY(subtract_exactly(second.balance, first.balance)),
                            TRY(percentage_change_text(first.balance, second.balance))});
  }
  return report;
}

Result<YearComparison> year_comparison(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                       std::int32_t year2) {
  auto accounts = TRY(list_accounts(pool, company_id));
  auto totals = TRY(load_year_totals(pool, company_id, year1, year2));
  return compare_years(accounts, totals, year1, year2);
}

}  // namespace mendavor::reports
