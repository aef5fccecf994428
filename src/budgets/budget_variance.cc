// The budget variance: budgets beside actual figures per account and month.
#include "budgets/budget_variance.h"

#include <map>

#include <fmt/format.h>

#include "core/validation.h"

namespace mendavor::budgets {
namespace {

// Index 0 is month 1 and index 11 is month 12. Every slot starts at zero, so an account with only
// a budget has zero actuals and the reverse.
struct Slots {
  std::array<Decimal, 12> budget{};
  std::array<Decimal, 12> actual{};
};

// std::string orders as unsigned bytes, which is the order of the answer.
using SlotTable = std::map<std::string, Slots, std::less<>>;

// Has to pass before a month is used as an index: month 0 would become index -1 and month 13 index
// 12, both outside the arrays.
bool is_month(std::int64_t month) {
  return month >= 1 && month <= 12;
}

// Carries the account number only for the error, so an overflow can be traced to the account that
// caused it.
Result<Decimal> sum(const Decimal& a, const Decimal& b, std::string_view account_id) {
  auto total = a.checked_add(b);
  if (!total) return fail(figures_out_of_range(account_id));
  return *total;
}

Result<Decimal> difference(const Decimal& a, const Decimal& b, std::string_view account_id) {
  auto result = a.checked_sub(b);
  if (!result) return fail(figures_out_of_range(account_id));
  return *result;
}

// Turns one table entry into an answer row, adding up the totals in the same pass as the months.
Result<AccountVariance> account_variance(const std::string& account_id, const Slots& slots,
                                         const std::unordered_map<std::string, std::string>& descriptions) {
  AccountVariance account;
  account.account_id = account_id;
  if (auto found = descriptions.find(account_id); found != descriptions.end()) account.description = found->second;
  for (std::size_t m = 0; m < 12; ++m) {
    account.months[m] = {slots.budget[m], slots.actual[m],
                         TRY(difference(slots.budget[m], slots.actual[m], account_id))};
    account.budget_total = TRY(sum(account.budget_total, slots.budget[m], account_id));
    account.actual_total = TRY(sum(account.actual_total, slots.actual[m], account_id));
  }
  // Taken from the two totals, not by adding the monthly variances: a budget of 1200 against an
  // actual of 1300 gives -100.
  account.variance_total = TRY(difference(account.budget_total, account.actual_total, account_id));
  return account;
}

}  // namespace

DomainError figures_out_of_range(std::string_view account_id) {
  return DomainError::validation(
      fmt::format("the budget figures of account {} are beyond the decimal range", account_id));
}

// 100 on account 8000 counts as 100 for "Credit" and -100 for "Debit"; on account 4000 the signs
// are the other way round. The side is compared exactly, so "debit" counts zero.
Decimal signed_line_amount(std::string_view account_id, std::string_view side, std::string_view amount) {
  const Decimal value = stored_amount_or_zero(trim_white_space(amount));
  const bool revenue = account_id.starts_with('8');
  if (side == "Debit") return revenue ? -value : value;
  if (side == "Credit") return revenue ? value : -value;
  return Decimal{};
}

Result<BudgetVariance> build_budget_variance(std::int32_t year, std::span<const BudgetAmountRow> budgets,
                                             std::span<const ActualLineRow> lines,
                                             const std::unordered_map<std::string, std::string>& descriptions) {
  SlotTable table;
  // One row per account and month (the primary key), so a budget slot is set, not added to.
  for (const BudgetAmountRow& row : budgets) {
    // The month is tested before table[...] is touched, because operator[] creates the entry: a
    // skipped row must not make its account appear.
    if (is_month(row.month)) table[row.account_id].budget[row.month - 1] = stored_amount_or_zero(row.amount);
  }
  for (const ActualLineRow& line : lines) {
    if (!is_month(line.period)) continue;
    // Creates the account when it has no budget row. Even a line that counts zero therefore puts
    // its account in the answer.
    Decimal& slot = table[line.account_id].actual[line.period - 1];
    slot = TRY(sum(slot, signed_line_amount(line.account_id, line.side, line.amount), line.account_id));
  }
  BudgetVariance variance{.year = year};
  variance.items.reserve(table.size());
  // Walking the map gives the accounts already sorted, so no separate sort follows.
  for (const auto& [account_id, slots] : table) {
    // A single account whose figures do not fit fails the whole variance; no partial list is
    // returned.
    variance.items.push_back(TRY(account_variance(account_id, slots, descriptions)));
  }
  return variance;
}

// As the reads share no transaction, a change committed between them can show in one and be absent
// from another.
Result<BudgetVariance> compute_budget_variance(storage::Pool& pool, std::string_view company_id,
                                               std::int32_t fiscal_year, std::optional<std::string_view> account_id) {
  const auto budgets = TRY(read_budget_amounts(pool, company_id, fiscal_year, account_id));
  const auto lines = TRY(read_actual_lines(pool, company_id, fiscal_year, account_id));
  const auto descriptions = TRY(read_account_descriptions(pool, company_id));
  return build_budget_variance(fiscal_year, budgets, lines, descriptions);
}

}  // namespace mendavor::budgets
