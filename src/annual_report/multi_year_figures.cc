// The multi-year figures: the window of years, and the section totals per group.
#include "annual_report/multi_year_figures.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <utility>

#include "annual_report/account_balances.h"
#include "annual_report/annual_report_store.h"
#include "annual_report/proposal_store.h"
#include "core/clock.h"
#include "reports/year_totals.h"

namespace mendavor::annual_report {
namespace {

struct MultiYearRoot {
  std::string_view parent;
  std::string_view label;
  bool negate;  // credit minus debit
};

constexpr std::array<MultiYearRoot, 6> kRoots = {{
    {"balance_assets", "Activa", false},
    {"balance_liabilities", "Passiva", true},
    {"pl_revenue", "Netto-omzet", true},
    {"pl_cost_of_sales", "Kostprijs van de omzet", true},
    {"pl_expenses", "Bedrijfskosten", false},
    {"pl_financial", "Financiele baten en lasten", true},
}};

using AccountsBySection = std::unordered_map<std::int64_t, std::vector<std::string>>;

// The section's accounts' balances added up per year of the window.
Result<std::vector<Decimal>> section_values(const std::vector<std::string>* accounts, const BalanceMapByYear& balances,
                                            std::span<const std::int32_t> years, bool negate) {
  std::vector<Decimal> values(years.size());
  if (!accounts) return values;
  for (const std::string& account : *accounts) {
    auto by_year = balances.find(account);
    if (by_year == balances.end()) continue;
    for (std::size_t i = 0; i < years.size(); ++i) {
      auto balance = by_year->second.find(years[i]);
      if (balance == by_year->second.end()) continue;
      TRY(reports::add_exactly(values[i], negate ? -balance->second : balance->second));
    }
  }
  return values;
}

}  // namespace

std::vector<std::int32_t> multi_year_window(std::int32_t last, std::int32_t count) {
  std::vector<std::int32_t> years;
  for (std::int64_t year = std::int64_t{last} - count + 1; year <= last; ++year) {
    if (year < std::numeric_limits<std::int32_t>::min()) continue;  // a window cut off at the smallest year
    years.push_back(static_cast<std::int32_t>(year));
  }
  return years;
}

Result<MultiYearFigures> multi_year_figures(storage::Pool& pool, std::string_view company_id,
                                            std::span<const std::int32_t> years) {
  const auto sections = TRY(store::list_sections(pool, company_id, std::nullopt));
  AccountsBySection accounts_of;
  std::vector<std::string> placed;
  for (auto& [account_id, section_id] : TRY(store::list_placements(pool, company_id))) {
    placed.push_back(account_id);
    accounts_of[section_id].push_back(std::move(account_id));
  }
  std::sort(placed.begin(), placed.end());
  placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
  const BalanceMapByYear balances = TRY(sum_account_balances_by_year(pool, company_id, years, placed));

  MultiYearFigures figures{.fiscal_years = {years.begin(), years.end()}, .groups = {}};
  for (const MultiYearRoot& root : kRoots) {
    MultiYearGroup group{std::string(root.parent), std::string(root.label), {}, std::vector<Decimal>(years.size())};
    // list_sections orders by parent key, then sort order, then id.
    for (const auto& section : sections) {
      if (section.parent != root.parent || section.calculated) continue;
      auto accounts = accounts_of.find(section.id);
      auto values = TRY(
          section_values(accounts == accounts_of.end() ? nullptr : &accounts->second, balances, years, root.negate));
      for (std::size_t i = 0; i < years.size(); ++i) TRY(reports::add_exactly(group.totals[i], values[i]));
      group.sections.push_back({section.label, std::move(values)});
    }
    figures.groups.push_back(std::move(group));
  }
  return figures;
}

namespace {

constexpr std::int32_t kDefaultYears = 5;
constexpr std::int32_t kMinYears = 2;
constexpr std::int32_t kMaxYears = 10;

// Two decimals, half to even, only for an amount that has more; otherwise its own decimals.
void show(std::vector<Decimal>& amounts) {
  for (Decimal& amount : amounts) {
    if (amount.scale() > 2) amount = amount.round_dp(2).rescaled(2);
  }
}

}  // namespace

Result<MultiYearFigures> shown_multi_year_figures(storage::Pool& pool, std::string_view company_id,
                                                  std::optional<std::int32_t> last, std::optional<std::int32_t> count) {
  const std::vector<std::int32_t> years =
      multi_year_window(last.value_or(static_cast<int>(clock::today_utc().year())),
                        std::clamp(count.value_or(kDefaultYears), kMinYears, kMaxYears));
  auto figures = TRY(multi_year_figures(pool, company_id, years));
  for (MultiYearGroup& group : figures.groups) {
    for (MultiYearSection& section : group.sections) show(section.values);
    show(group.totals);
  }
  return figures;
}

}  // namespace mendavor::annual_report
