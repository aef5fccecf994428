// Debit and credit totals from stored amount texts; dates from their three numbers.
#include "core/amounts.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/validation.h"

namespace mendavor {
Decimal amount_or_zero(std::string_view text) {
  auto parsed = Decimal::parse(trim_white_space(text));
  return parsed ? *parsed : Decimal{};
}

namespace {

void add_to(Decimal& total, const Decimal& amount, std::string_view side) {
  if (auto sum = total.checked_add(amount)) {
    total = *sum;
    return;
  }
  log::warn("{} total overflows the decimal range; amount {} left out", side, amount.to_string());
}

void add_signed(Decimal& balance, const Decimal& amount, bool debit, std::string_view account) {
  if (auto next = debit ? balance.checked_add(amount) : balance.checked_sub(amount)) {
    balance = *next;
    return;
  }
  log::warn("balance of account {} overflows the decimal range; amount {} left out", account, amount.to_string());
}

}  // namespace

DebitCreditTotals sum_debit_credit_amounts(std::span<const SideAmount> rows) {
  DebitCreditTotals totals;
  for (const auto& [side, amount] : rows) {
    if (side == "Debit") {
      add_to(totals.debit, amount_or_zero(amount), side);
    } else if (side == "Credit") {
      add_to(totals.credit, amount_or_zero(amount), side);
    }
  }
  return totals;
}

std::unordered_map<std::string, Decimal> sum_signed_amounts_by_account(std::span<const AccountSideAmount> rows) {
  std::unordered_map<std::string, Decimal> balances;
  for (const auto& row : rows) {
    add_signed(balances[row.account_id], amount_or_zero(row.amount), row.side == "Debit", row.account_id);
  }
  return balances;
}

Result<Date> date_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  // chrono's month and day keep only a byte, so month 257 would pass as January: range first.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && is_valid_date(year, month, day)) {
    return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  }
  return fail(DomainError::validation(fmt::format("error.invalid_date|year={}&month={}&day={}", year, month, day)));
}

}  // namespace mendavor
