// The balance fold: the year's bookings by the year index, each booking's lines by the booking
// key, handed over through visit_rows() and added up exactly per account and year.
#include "annual_report/account_balances.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "reports/year_totals.h"

namespace mendavor::annual_report {
namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Per account, one running balance per year slot (the slots follow `years`), and whether the
// slot's year had a line of the account.
struct Slots {
  explicit Slots(std::size_t n) : sums(n), seen(n, 0) {}
  std::vector<Decimal> sums;
  std::vector<char> seen;
};
using Folded = std::unordered_map<std::string, Slots, TextHash, std::equal_to<>>;

// The lines of the company's bookings of `years` (distinct, at least one), added into `folded`.
// With `listed`, only accounts already in `folded` count; otherwise each account gets its slots
// on its first line.
Result<void> fold_lines(storage::Pool& pool, std::string_view company_id, std::span<const std::int32_t> years,
                        bool listed, Folded& folded) {
  std::string sql =
      "SELECT visit_rows(t.fiscal_year, tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
      "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = "
      "t.id "
      "WHERE t.company_id = ?1 AND t.fiscal_year IN (";
  storage::Params params = {company_id};
  for (std::size_t i = 0; i < years.size(); ++i) {
    sql += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 2);
    params.emplace_back(std::int64_t{years[i]});
  }
  sql += ")";

  std::optional<DomainError> overflow;
  TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    const std::int64_t year = row.int64(0);
    const auto slot = std::find(years.begin(), years.end(), year);
    if (slot == years.end()) return true;
    const std::string_view account = row.text(1).value_or("");
    auto it = folded.find(account);
    if (it == folded.end()) {
      if (listed) return true;
      it = folded.emplace(std::string(account), Slots(years.size())).first;
    }
    const std::size_t at = static_cast<std::size_t>(slot - years.begin());
    it->second.seen[at] = 1;
    const std::string_view side = row.text(2).value_or("");
    const bool debit = side == "Debit";
    if (!debit && side != "Credit") return true;
    auto amount = Decimal::parse(row.text(3).value_or(""));
    if (!amount) return true;
    return reports::add_or_stop(it->second.sums[at], debit ? *amount : -*amount, overflow);
  }));
  if (overflow) return fail(std::move(*overflow));
  return {};
}

Folded listed_accounts(std::optional<std::span<const std::string>> account_ids, std::size_t slots) {
  Folded folded;
  if (!account_ids) return folded;
  folded.reserve(account_ids->size());
  for (const std::string& id : *account_ids) folded.try_emplace(id, Slots(slots));
  return folded;
}

}  // namespace

Result<BalanceMap> sum_account_balances(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                        std::optional<std::span<const std::string>> account_ids) {
  BalanceMap balances;
  if (account_ids && account_ids->empty()) return balances;
  const std::int32_t years[] = {fiscal_year};
  Folded folded = listed_accounts(account_ids, 1);
  TRY(fold_lines(pool, company_id, years, account_ids.has_value(), folded));
  balances.reserve(folded.size());
  for (auto& [account, slots] : folded) balances.emplace(account, slots.sums[0].normalized());
  return balances;
}

Result<BalanceMapByYear> sum_account_balances_by_year(storage::Pool& pool, std::string_view company_id,
                                                      std::span<const std::int32_t> fiscal_years,
                                                      std::optional<std::span<const std::string>> account_ids) {
  BalanceMapByYear balances;
  if (fiscal_years.empty() || (account_ids && account_ids->empty())) return balances;
  std::vector<std::int32_t> years(fiscal_years.begin(), fiscal_years.end());
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());

  Folded folded = listed_accounts(account_ids, years.size());
  TRY(fold_lines(pool, company_id, years, account_ids.has_value(), folded));
  balances.reserve(folded.size());
  for (auto& [account, slots] : folded) {
    auto& by_year = balances[account];
    for (std::size_t i = 0; i < years.size(); ++i) {
      // Without a list only the years in which the account has lines.
      if (account_ids || slots.seen[i]) by_year.emplace(years[i], slots.sums[i].normalized());
    }
  }
  return balances;
}

}  // namespace mendavor::annual_report
