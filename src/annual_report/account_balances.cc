// The balance fold: the books' period totals of the years, else the year's bookings by the year
// index and each booking's lines by the booking key, handed over through visit_rows() and added
// up exactly per account and year.
#include "annual_report/account_balances.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "reports/report_store.h"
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

// Adds one line (or a total standing for lines) of `year` into `folded`; false (stop) once a
// balance has left the decimal range.
class BalanceFold {
 public:
  BalanceFold(std::span<const std::int32_t> years, bool listed, Folded& folded)
      : years_(years), listed_(listed), folded_(folded) {}

  bool add(std::int64_t year, std::string_view account, std::string_view side, std::string_view amount_text) {
    const auto slot = std::find(years_.begin(), years_.end(), year);
    if (slot == years_.end()) return true;
    auto it = folded_.find(account);
    if (it == folded_.end()) {
      if (listed_) return true;
      it = folded_.emplace(std::string(account), Slots(years_.size())).first;
    }
    const std::size_t at = static_cast<std::size_t>(slot - years_.begin());
    it->second.seen[at] = 1;
    const bool debit = side == "Debit";
    if (!debit && side != "Credit") return true;
    auto amount = Decimal::parse(amount_text);
    if (!amount) return true;
    return reports::add_or_stop(it->second.sums[at], debit ? *amount : -*amount, overflow_);
  }

  Result<void> finish() {
    if (overflow_) return fail(std::move(*overflow_));
    return {};
  }

 private:
  std::span<const std::int32_t> years_;
  bool listed_;
  Folded& folded_;
  std::optional<DomainError> overflow_;
};

// The lines of the company's bookings of `years` (distinct, at least one), one by one.
Result<void> fold_each_line(storage::Pool& pool, std::string_view company_id, std::span<const std::int32_t> years,
                            BalanceFold& fold) {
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

  TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    return fold.add(row.int64(0), row.text(1).value_or(""), row.text(2).value_or(""), row.text(3).value_or(""));
  }));
  return fold.finish();
}

// The lines of the company's bookings of `years` (distinct, at least one), added into `folded`,
// from the books' period totals where they stand for the lines (a few rows per account and
// period), else from the lines themselves. With `listed`, only accounts already in `folded`
// count; otherwise each account gets its slots on its first line.
enum class Road : std::uint8_t { TotalsWhereTheyStand, LinesOnly };

Result<void> fold_lines(storage::Pool& pool, std::string_view company_id, std::span<const std::int32_t> years,
                        bool listed, Folded& folded, Road road) {
  BalanceFold fold(years, listed, folded);
  if (road == Road::LinesOnly) return fold_each_line(pool, company_id, years, fold);
  if (auto totals = TRY(reports::read_period_totals(pool, company_id, years, reports::CountedBookings::All))) {
    for (const reports::PeriodTotalRow& total : *totals) {
      if (!fold.add(total.fiscal_year, total.account_id, total.side, total.amount)) break;
    }
    return fold.finish();
  }
  return fold_each_line(pool, company_id, years, fold);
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
  TRY(fold_lines(pool, company_id, years, account_ids.has_value(), folded, Road::TotalsWhereTheyStand));
  balances.reserve(folded.size());
  for (auto& [account, slots] : folded) balances.emplace(account, slots.sums[0].normalized());
  return balances;
}

namespace {

Result<BalanceMapByYear> balances_by_year(storage::Pool& pool, std::string_view company_id,
                                          std::span<const std::int32_t> fiscal_years,
                                          std::optional<std::span<const std::string>> account_ids, Road road) {
  BalanceMapByYear balances;
  if (fiscal_years.empty() || (account_ids && account_ids->empty())) return balances;
  std::vector<std::int32_t> years(fiscal_years.begin(), fiscal_years.end());
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());

  Folded folded = listed_accounts(account_ids, years.size());
  TRY(fold_lines(pool, company_id, years, account_ids.has_value(), folded, road));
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

}  // namespace

Result<BalanceMapByYear> sum_account_balances_by_year(storage::Pool& pool, std::string_view company_id,
                                                      std::span<const std::int32_t> fiscal_years,
                                                      std::optional<std::span<const std::string>> account_ids) {
  return balances_by_year(pool, company_id, fiscal_years, account_ids, Road::TotalsWhereTheyStand);
}

Result<BalanceMapByYear> sum_account_balances_by_year_from_lines(
    storage::Pool& pool, std::string_view company_id, std::span<const std::int32_t> fiscal_years,
    std::optional<std::span<const std::string>> account_ids) {
  return balances_by_year(pool, company_id, fiscal_years, account_ids, Road::LinesOnly);
}

}  // namespace mendavor::annual_report
