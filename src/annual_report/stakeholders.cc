// The stakeholder roles, and the folds and shares of the capital-mutation overview.
#include "annual_report/stakeholders.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/amounts.h"

namespace mendavor::annual_report {
namespace {

Result<void> add_checked(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(DomainError::validation(std::string(kAmountOutOfRange)));
  total = *sum;
  return {};
}

}  // namespace

Result<void> validate_stakeholder_role(std::string_view role) {
  if (std::find(STAKEHOLDER_ROLES.begin(), STAKEHOLDER_ROLES.end(), role) != STAKEHOLDER_ROLES.end()) return {};
  return fail(DomainError::validation(
      fmt::format("Invalid stakeholder role '{}' (must be one of: {})", role, fmt::join(STAKEHOLDER_ROLES, ", "))));
}

std::vector<std::string> Stakeholder::account_ids() const {
  std::vector<std::string> ids;
  if (capital_account_id) ids.push_back(*capital_account_id);
  if (current_account_id) ids.push_back(*current_account_id);
  return ids;
}

Result<void> add_to_side(Decimal& debit, Decimal& credit, std::string_view side, std::string_view amount) {
  if (side == "Debit") return add_checked(debit, amount_or_zero(amount));
  if (side == "Credit") return add_checked(credit, amount_or_zero(amount));
  return {};
}

Result<void> MovementFold::add(std::string_view side, std::string_view amount, std::int64_t period_number,
                               std::optional<std::string_view> journal_type) {
  const bool opening = period_number == 0 || journal_type == "Opening";
  return opening ? add_to_side(opening_debit_, opening_credit_, side, amount)
                 : add_to_side(period_debit_, period_credit_, side, amount);
}

Result<AccountMovements> MovementFold::result() const {
  auto opening = opening_credit_.checked_sub(opening_debit_);
  if (!opening) return fail(DomainError::validation(std::string(kAmountOutOfRange)));
  return AccountMovements{.opening_balance = *opening, .period_debit = period_debit_, .period_credit = period_credit_};
}

Result<CapitalShare> capital_share(const Decimal& net_result, const Decimal& share_pct, const Decimal& interest,
                                   const AccountMovements& movements) {
  auto fraction = share_pct.checked_div(Decimal(100));
  auto profit = fraction ? net_result.checked_mul(*fraction) : std::nullopt;
  if (!profit) return fail(DomainError::validation(std::string(kAmountOutOfRange)));
  Decimal closing = movements.opening_balance;
  TRY(add_checked(closing, movements.period_credit));
  TRY(add_checked(closing, -movements.period_debit));
  TRY(add_checked(closing, interest));
  TRY(add_checked(closing, *profit));
  return CapitalShare{.profit_share = *profit, .closing_balance = closing};
}

}  // namespace mendavor::annual_report
