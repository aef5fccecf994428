// The fold of a year's posted lines into per-account totals.
#include "reports/year_totals.h"

#include <algorithm>
#include <unordered_set>

#include "reports/report_store.h"

namespace mendavor::reports {
namespace {

DomainError out_of_range() {
  return DomainError::internal("a report total is out of the decimal range");
}

const AccountFigures kNoFigures{};

}  // namespace

Result<void> add_exactly(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(out_of_range());
  total = *sum;
  return {};
}

bool add_or_stop(Decimal& total, const Decimal& amount, std::optional<DomainError>& overflow) {
  if (auto added = add_exactly(total, amount); !added) {
    overflow = added.error();
    return false;
  }
  return true;
}

Result<Decimal> subtract_exactly(const Decimal& a, const Decimal& b) {
  auto difference = a.checked_sub(b);
  if (!difference) return fail(out_of_range());
  return *difference;
}

const AccountFigures& YearTotals::of(std::string_view account_id, std::size_t year) const {
  auto it = accounts_.find(account_id);
  if (it == accounts_.end()) return kNoFigures;
  return it->second[single_year_ ? 0 : year];
}

std::vector<std::string_view> YearTotals::account_ids() const {
  std::vector<std::string_view> ids;
  ids.reserve(accounts_.size());
  for (const auto& [id, figures] : accounts_) ids.emplace_back(id);
  return ids;
}

std::vector<TotalledAccount> totalled_accounts(std::span<const LedgerAccount> ledger, const YearTotals& totals) {
  std::unordered_set<std::string_view> listed;
  listed.reserve(ledger.size());
  for (const LedgerAccount& account : ledger) listed.insert(account.id);
  std::vector<std::string_view> unlisted;
  for (std::string_view id : totals.account_ids()) {
    if (!listed.contains(id)) unlisted.push_back(id);
  }
  std::sort(unlisted.begin(), unlisted.end());
  std::vector<TotalledAccount> accounts;
  accounts.reserve(ledger.size() + unlisted.size());
  auto next = unlisted.begin();
  for (const LedgerAccount& account : ledger) {
    for (; next != unlisted.end() && *next < account.id; ++next) accounts.push_back({*next, nullptr});
    accounts.push_back({account.id, &account});
  }
  for (; next != unlisted.end(); ++next) accounts.push_back({*next, nullptr});
  return accounts;
}

Result<YearTotals> load_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1, std::int32_t year2,
                               const DayWindow& days) {
  YearTotals totals;
  totals.single_year_ = year1 == year2;
  std::optional<DomainError> overflow;
  auto add_line = [&](const YearLine& line) {
    const bool debit = line.side == "Debit";
    if (!debit && line.side != "Credit") return true;
    auto amount = Decimal::parse(line.amount);
    if (!amount) return true;
    auto it = totals.accounts_.find(line.account_id);
    if (it == totals.accounts_.end())
      it = totals.accounts_.emplace(std::string(line.account_id), YearTotals::Figures{}).first;
    for (std::size_t slot = 0; slot < 2; ++slot) {
      if (line.fiscal_year != (slot == 0 ? year1 : year2) || (slot == 1 && totals.single_year_)) continue;
      AccountFigures& figures = it->second[slot];
      if (auto added = add_exactly(debit ? figures.debit : figures.credit, *amount); !added) {
        overflow = added.error();
        return false;
      }
    }
    return true;
  };
  TRY(for_each_year_line(pool, company_id, year1, year2, days, add_line));
  if (overflow) return fail(std::move(*overflow));
  for (auto& [account, figures] : totals.accounts_) {
    for (AccountFigures& f : figures) f.balance = TRY(subtract_exactly(f.debit, f.credit));
  }
  return totals;
}

Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                    std::int32_t year2) {
  return load_totals(pool, company_id, year1, year2, {});
}

Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                    const DayWindow& days) {
  return load_totals(pool, company_id, year, year, days);
}

}  // namespace mendavor::reports
