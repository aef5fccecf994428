// The block rewrites, the balance check and the capital arithmetic of the annual report's data set.
#include "annual_report/report_data.h"

#include "annual_report/stakeholders.h"

namespace mendavor::annual_report {
namespace {

DomainError out_of_range() {
  return DomainError::validation(std::string(kAmountOutOfRange));
}

// x * pct / 100, rounded half to even to two decimals.
Result<Decimal> percentage_of(const Decimal& x, const Decimal& pct) {
  auto product = x.checked_mul(pct);
  auto quotient = product ? product->checked_div(Decimal(100)) : std::nullopt;
  if (!quotient) return fail(out_of_range());
  return quotient->round_dp(2);
}

bool balanced(const Decimal& diff) {
  return diff.abs() < Decimal::from_parts(1, 2);
}

}  // namespace

Result<void> add_to_total(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(out_of_range());
  total = *sum;
  return {};
}

Result<Decimal> difference_of(const Decimal& a, const Decimal& b) {
  auto diff = a.checked_sub(b);
  if (!diff) return fail(out_of_range());
  return *diff;
}

std::string amount_text(const Decimal& amount) {
  return amount.round_dp(2).to_string();
}

Decimal shown_amount(const Decimal& amount) {
  return amount.round_dp(2);
}

Result<void> strip_result_accounts(SectionBlock& block, const ExcludedLine& excluded) {
  Decimal block_current;
  Decimal block_previous;
  for (ReportSection& section : block.sections) {
    if (section.calculated) continue;
    std::erase_if(section.accounts, excluded);
    Decimal current;
    Decimal previous;
    for (const AccountLine& line : section.accounts) {
      TRY(add_to_total(current, shown_amount(line.current)));
      TRY(add_to_total(previous, shown_amount(line.previous)));
    }
    section.current_total = current;
    section.previous_total = previous;
    TRY(add_to_total(block_current, current));
    TRY(add_to_total(block_previous, previous));
  }
  block.total_current = block_current;
  block.total_previous = block_previous;
  return {};
}

bool is_equity_label(std::string_view label) {
  constexpr std::string_view kEquity = "eigen vermogen";
  if (label.size() != kEquity.size()) return false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEquity[i]) return false;
  }
  return true;
}

Result<bool> post_result_to_equity(SectionBlock& liabilities, const Decimal& result_current,
                                   const Decimal& result_previous) {
  Decimal block_current;
  Decimal block_previous;
  bool taken = false;
  for (ReportSection& section : liabilities.sections) {
    if (section.calculated) continue;
    Decimal current = shown_amount(section.current_total);
    Decimal previous = shown_amount(section.previous_total);
    if (is_equity_label(section.label)) {
      TRY(add_to_total(current, result_current));
      TRY(add_to_total(previous, result_previous));
      section.current_total = current;
      section.previous_total = previous;
      section.post_result_destination = true;
      taken = true;
    }
    TRY(add_to_total(block_current, current));
    TRY(add_to_total(block_previous, previous));
  }
  liabilities.total_current = block_current;
  liabilities.total_previous = block_previous;
  return taken;
}

Result<BalanceCheck> check_balance(const SectionBlock& assets, const SectionBlock& liabilities,
                                   const YearPair& result_apart) {
  BalanceCheck check{
      .assets_current = shown_amount(assets.total_current),
      .liabilities_current = shown_amount(liabilities.total_current),
      .assets_previous = shown_amount(assets.total_previous),
      .liabilities_previous = shown_amount(liabilities.total_previous),
  };
  TRY(add_to_total(check.liabilities_current, shown_amount(result_apart.current)));
  TRY(add_to_total(check.liabilities_previous, shown_amount(result_apart.previous)));
  check.diff_current = TRY(difference_of(check.assets_current, check.liabilities_current));
  check.diff_previous = TRY(difference_of(check.assets_previous, check.liabilities_previous));
  check.balanced_current = balanced(check.diff_current);
  check.balanced_previous = balanced(check.diff_previous);
  return check;
}

bool ReportChecks::has_differences() const {
  return !balanced(result_difference.current) || !balanced(result_difference.previous) ||
         !balanced(balance_difference.current) || !balanced(balance_difference.previous);
}

bool ReportChecks::clean() const {
  return structure_applied && unplaced_accounts.empty() && !has_differences();
}

Result<void> settle_capital_mutation(CapitalMutation& row, const Decimal& interest_rate,
                                     const std::optional<Decimal>& fixed_interest, const Decimal& year_result) {
  row.interest = fixed_interest ? *fixed_interest : TRY(percentage_of(row.opening_balance, interest_rate));
  row.share_of_result = TRY(percentage_of(year_result, row.share_pct));
  Decimal closing = row.opening_balance;
  TRY(add_to_total(closing, row.deposits));
  closing = TRY(difference_of(closing, row.withdrawals));
  TRY(add_to_total(closing, row.interest));
  TRY(add_to_total(closing, row.share_of_result));
  row.closing_balance = closing;
  return {};
}

}  // namespace mendavor::annual_report
