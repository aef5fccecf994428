// GET /multi-year: the totals of the company's sections for a window of consecutive fiscal years,
// per top-level group of the report (assets to financial result), from one batched balance
// statement. Calculated sections and sections under any other root key (pl_tax) are left out.
#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "annual_report/account_balances.h"
#include "annual_report/annual_report_store.h"
#include "annual_report/proposal_store.h"
#include "annual_report/sections.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "core/clock.h"
#include "json/record.h"
#include "reports/year_totals.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
using mendavor::annual_report::BalanceMapByYear;
using mendavor::annual_report::sum_account_balances_by_year;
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

constexpr std::int32_t kDefaultYears = 5;
constexpr std::int32_t kMinYears = 2;
constexpr std::int32_t kMaxYears = 10;

// Two decimals, half to even, only for an amount that has more; otherwise its own decimals.
std::string amount_text(const Decimal& amount) {
  return amount.scale() > 2 ? amount.round_dp(2).rescaled(2).to_string() : amount.to_string();
}

void write_amounts(json::Writer& w, std::string_view name, const std::vector<Decimal>& amounts) {
  w.key(name);
  w.begin_array();
  for (const Decimal& amount : amounts) w.string(amount_text(amount));
  w.end_array();
}

}  // namespace

Reply compute_multi_year_figures(RequestContext& ctx) {
  auto query = TRY(ctx.query<MultiYearQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t last = query.fiscal_year.value_or(static_cast<int>(clock::today_utc().year()));
  const std::int32_t count = std::clamp(query.years.value_or(kDefaultYears), kMinYears, kMaxYears);
  std::vector<std::int32_t> years;
  for (std::int64_t year = std::int64_t{last} - count + 1; year <= last; ++year) {
    if (year < std::numeric_limits<std::int32_t>::min()) continue;  // a window cut off at the smallest year
    years.push_back(static_cast<std::int32_t>(year));
  }

  const auto sections = TRY(store::list_sections(ctx.pool(), company, std::nullopt));
  std::unordered_map<std::int64_t, std::vector<std::string>> accounts_of;
  std::vector<std::string> placed;
  for (auto& [account_id, section_id] : TRY(store::list_placements(ctx.pool(), company))) {
    placed.push_back(account_id);
    accounts_of[section_id].push_back(std::move(account_id));
  }
  std::sort(placed.begin(), placed.end());
  placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
  const BalanceMapByYear balances = TRY(sum_account_balances_by_year(ctx.pool(), company, years, placed));

  json::Writer w;
  w.begin_object();
  w.key("fiscal_years");
  w.begin_array();
  for (std::int32_t year : years) w.integer(year);
  w.end_array();
  w.key("parents");
  w.begin_array();
  for (const MultiYearRoot& root : kRoots) {
    std::vector<Decimal> totals(years.size());
    w.begin_object();
    w.string_member("parent", root.parent);
    w.string_member("label", root.label);
    w.key("sections");
    w.begin_array();
    // list_sections orders by parent key, then sort order, then id.
    for (const auto& section : sections) {
      if (section.parent != root.parent || section.calculated) continue;
      std::vector<Decimal> values(years.size());
      if (auto accounts = accounts_of.find(section.id); accounts != accounts_of.end()) {
        for (const std::string& account : accounts->second) {
          auto by_year = balances.find(account);
          if (by_year == balances.end()) continue;
          for (std::size_t i = 0; i < years.size(); ++i) {
            auto balance = by_year->second.find(years[i]);
            if (balance == by_year->second.end()) continue;
            TRY(reports::add_exactly(values[i], root.negate ? -balance->second : balance->second));
          }
        }
      }
      for (std::size_t i = 0; i < years.size(); ++i) TRY(reports::add_exactly(totals[i], values[i]));
      w.begin_object();
      w.string_member("label", section.label);
      write_amounts(w, "values", values);
      w.end_object();
    }
    w.end_array();
    write_amounts(w, "totals_per_year", totals);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
