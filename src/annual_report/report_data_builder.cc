// The annual report's data set: the reads and the assembly of the blocks and schedules.
#include "annual_report/report_data_builder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "annual_report/annual_report_store.h"
#include "annual_report/asset_movements.h"
#include "annual_report/fixed_asset_store.h"
#include "annual_report/mapping_rules.h"
#include "annual_report/report_data_store.h"
#include "annual_report/stakeholder_store.h"
#include "annual_report/stakeholders.h"
#include "coa/account_rules.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"
#include "storage/company_rows.h"
#include "storage/settings.h"

namespace mendavor::annual_report {
namespace {

namespace ar = mendavor::annual_report;
using ar::AccountLine;
using ar::ReportSection;
using ar::SectionBlock;

// The blocks in the order they are built; a credit-normal block shows credit minus debit.
struct BlockRoot {
  std::string_view parent;
  bool credit_normal;
};
constexpr std::array<BlockRoot, 6> kRoots = {{
    {"balance_assets", false},
    {"balance_liabilities", true},
    {"pl_revenue", true},
    {"pl_cost_of_sales", false},
    {"pl_expenses", false},
    {"pl_financial", true},
}};

// The six blocks without figures: sections in order, the mapped accounts of the non-calculated
// ones with their descriptions. Sections under any other root (pl_tax) stay out, and so do the
// accounts placed in them.
Result<std::array<SectionBlock, 6>> block_skeletons(storage::Pool& pool, std::string_view company_id) {
  const auto sections = TRY(store::list_sections(pool, company_id, std::nullopt));
  std::unordered_map<std::int64_t, std::vector<store::MappedAccount>> accounts_of;
  for (auto& mapped : TRY(store::list_mapped_accounts(pool, company_id))) {
    accounts_of[mapped.section_id].push_back(std::move(mapped));
  }
  std::array<SectionBlock, 6> blocks;
  for (std::size_t b = 0; b < kRoots.size(); ++b) {
    SectionBlock& block = blocks[b];
    block.parent = std::string(kRoots[b].parent);
    // list_sections orders by parent, then sort order, then id.
    for (const auto& stored : sections) {
      if (stored.parent != block.parent) continue;
      ReportSection section{
          .id = stored.id, .label = stored.label, .show_detail = stored.show_detail, .calculated = stored.calculated};
      if (!section.calculated) {
        if (auto mapped = accounts_of.find(section.id); mapped != accounts_of.end()) {
          for (auto& account : mapped->second) {
            if (!account.description) return fail(DomainError::not_found("LedgerAccount", account.account_id));
            section.accounts.push_back(AccountLine{.account_id = std::move(account.account_id),
                                                   .description = std::move(*account.description),
                                                   .sub_label = std::move(account.sub_label)});
          }
        }
      }
      block.sections.push_back(std::move(section));
    }
  }
  return blocks;
}

// The figures of every line from the two years' totals (slot 0 the fiscal year, 1 the year
// before), and the section and block sums.
Result<void> fill_block(SectionBlock& block, bool credit_normal, const reports::YearTotals& totals) {
  for (ReportSection& section : block.sections) {
    if (section.calculated) continue;
    for (AccountLine& line : section.accounts) {
      const Decimal& current = totals.of(line.account_id, 0).balance;
      const Decimal& previous = totals.of(line.account_id, 1).balance;
      line.current = credit_normal ? -current : current;
      line.previous = credit_normal ? -previous : previous;
      TRY(ar::add_to_total(section.current_total, line.current));
      TRY(ar::add_to_total(section.previous_total, line.previous));
    }
    TRY(ar::add_to_total(block.total_current, section.current_total));
    TRY(ar::add_to_total(block.total_previous, section.previous_total));
  }
  return {};
}

// The accounts the blocks show: those placed in their non-calculated sections.
std::unordered_set<std::string> shown_accounts(const std::array<SectionBlock, 6>& blocks) {
  std::unordered_set<std::string> shown;
  for (const SectionBlock& block : blocks) {
    for (const ReportSection& section : block.sections) {
      for (const AccountLine& line : section.accounts) shown.insert(line.account_id);
    }
  }
  return shown;
}

// The books' net result of the two years: credit minus debit of every profit-and-loss account.
Result<ar::YearPair> books_result(std::span<const LedgerAccount> ledger, const reports::YearTotals& totals) {
  ar::YearPair result;
  for (const LedgerAccount& account : ledger) {
    if (account.account_type != AccountType::ProfitLoss) continue;
    result.current = TRY(ar::difference_of(result.current, totals.of(account.id, 0).balance));
    result.previous = TRY(ar::difference_of(result.previous, totals.of(account.id, 1).balance));
  }
  return result;
}

// The report against the books: whether it has a structure, the accounts with a balance that the
// blocks do not show (`shown` holds those they do), and the differences of its result and of its
// two sides.
Result<ar::ReportChecks> check_against_books(storage::Pool& pool, std::string_view company_id,
                                             const std::unordered_set<std::string>& shown, bool structure_applied,
                                             const reports::YearTotals& totals, const ar::AnnualReportData& data) {
  const auto ledger = TRY(reports::list_accounts(pool, company_id));
  ar::ReportChecks checks{.structure_applied = structure_applied};
  for (const reports::TotalledAccount& account : reports::totalled_accounts(ledger, totals)) {
    const Decimal& current = totals.of(account.id, 0).balance;
    const Decimal& previous = totals.of(account.id, 1).balance;
    if ((current.is_zero() && previous.is_zero()) || shown.contains(std::string(account.id))) continue;
    const auto type = account.type();
    checks.unplaced_accounts.push_back(
        {.account_id = std::string(account.id),
         .description = account.description(),
         .account_type = type ? std::optional<std::string>(to_string(*type)) : std::nullopt,
         .current = current,
         .previous = previous});
  }
  const ar::YearPair books = TRY(books_result(ledger, totals));
  checks.result_difference = {TRY(ar::difference_of(data.result_before_tax.current, books.current)),
                              TRY(ar::difference_of(data.result_before_tax.previous, books.previous))};
  checks.balance_difference = {data.check.diff_current, data.check.diff_previous};
  return checks;
}

Result<std::vector<ar::CapitalMutation>> capital_mutations(storage::Pool& pool, std::string_view company_id,
                                                           std::int32_t fiscal_year, const Decimal& year_result) {
  const auto stakeholders = TRY(store::list_stakeholders(pool, company_id));
  const auto overrides = TRY(store::profit_share_overrides(pool, company_id, fiscal_year));
  std::vector<ar::CapitalMutation> rows;
  rows.reserve(stakeholders.size());
  for (const auto& s : stakeholders) {
    ar::CapitalMutation row{.id = s.id,
                            .name = s.name,
                            .role = s.role,
                            .share_pct = amount_or_zero(s.share_pct),
                            .capital_account_id = s.capital_account_id,
                            .current_account_id = s.current_account_id,
                            .interest_rate_pct = s.interest_rate_pct.value_or("0")};
    const Decimal rate = s.interest_rate_pct ? amount_or_zero(*s.interest_rate_pct) : Decimal{};
    std::optional<Decimal> fixed_interest;
    if (auto override = overrides.find(s.id); override != overrides.end()) {
      row.share_pct = override->second.share_pct;
      fixed_interest = override->second.fixed_interest_amount;
    }
    if (const auto accounts = s.account_ids(); !accounts.empty()) {
      const auto movements = TRY(store::stakeholder_account_movements(pool, company_id, fiscal_year, accounts));
      row.opening_balance = movements.opening_balance;
      row.withdrawals = movements.period_debit;
      row.deposits = movements.period_credit;
    }
    TRY(ar::settle_capital_mutation(row, rate, fixed_interest, year_result));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

Result<AnnualReportData> build_annual_report_data(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year, bool post_result_destination,
                                                  bool exclude_result_accounts) {
  if (fiscal_year == std::numeric_limits<std::int32_t>::min()) {
    return fail(DomainError::validation(fmt::format("fiscal_year {} has no previous year", fiscal_year)));
  }
  AnnualReportData data;
  data.company_id = std::string(company_id);
  data.fiscal_year = fiscal_year;
  data.previous_year = fiscal_year - 1;
  data.generated_at = clock::to_local_rfc3339(clock::now());

  if (auto header = TRY(storage::find_company(pool, company_id))) {
    data.company_name = std::move(header->name);
    data.company_city = header->city.value_or("");
  } else {
    data.company_name = data.company_id;
  }
  data.texts = TRY(store::list_texts(pool, company_id));
  for (const auto& [key, value] : data.texts) {
    if (key == "legal_form") data.legal_form = value;
  }
  data.company_size = storage::get_setting(pool, company_id, "company_size", "klein");

  auto blocks = TRY(block_skeletons(pool, company_id));
  const auto totals = TRY(reports::load_year_totals(pool, company_id, data.fiscal_year, data.previous_year));
  for (std::size_t b = 0; b < kRoots.size(); ++b) TRY(fill_block(blocks[b], kRoots[b].credit_normal, totals));
  // Taken before any line is left out on request: a line left out was placed all the same.
  const auto shown = shown_accounts(blocks);
  const bool structure_applied =
      std::ranges::any_of(blocks, [](const SectionBlock& block) { return !block.sections.empty(); });
  auto& [assets, liabilities, revenue, cost_of_sales, expenses, financial] = blocks;

  if (exclude_result_accounts) {
    const auto rules = TRY(collect_exclusion_rules(pool, company_id));
    const ar::ExcludedLine excluded = [&](const AccountLine& line) {
      const LedgerAccount account{.id = line.account_id, .description = line.description};
      return coa::is_excluded(rules, account, coa::ReportBlock::ProfitLoss);
    };
    for (SectionBlock* block : {&revenue, &cost_of_sales, &expenses, &financial}) {
      TRY(ar::strip_result_accounts(*block, excluded));
      // The chain goes on from the totals as the rewritten blocks show them.
      block->total_current = ar::shown_amount(block->total_current);
      block->total_previous = ar::shown_amount(block->total_previous);
    }
  }

  data.gross_margin = {TRY(ar::difference_of(revenue.total_current, cost_of_sales.total_current)),
                       TRY(ar::difference_of(revenue.total_previous, cost_of_sales.total_previous))};
  data.operating_result = {TRY(ar::difference_of(data.gross_margin.current, expenses.total_current)),
                           TRY(ar::difference_of(data.gross_margin.previous, expenses.total_previous))};
  data.result_before_tax = data.operating_result;
  TRY(ar::add_to_total(data.result_before_tax.current, financial.total_current));
  TRY(ar::add_to_total(data.result_before_tax.previous, financial.total_previous));

  // Until its destination is posted the year's result stands apart on the liabilities side, so
  // that the sheet balances either way.
  data.post_result_destination = post_result_destination;
  bool posted = false;
  if (post_result_destination) {
    posted =
        TRY(ar::post_result_to_equity(liabilities, data.result_before_tax.current, data.result_before_tax.previous));
  }
  if (!posted) data.result_of_year = data.result_before_tax;
  data.check = TRY(ar::check_balance(assets, liabilities, data.result_of_year));
  data.checks = TRY(check_against_books(pool, company_id, shown, structure_applied, totals, data));

  data.stakeholders = TRY(capital_mutations(pool, company_id, fiscal_year, data.result_before_tax.current));
  const auto registered = TRY(store::load_fixed_assets_by_category(pool, company_id));
  data.fixed_assets = TRY(ar::build_fixed_asset_movements(registered, fiscal_year));

  data.assets = std::move(assets);
  data.liabilities = std::move(liabilities);
  data.revenue = std::move(revenue);
  data.cost_of_sales = std::move(cost_of_sales);
  data.expenses = std::move(expenses);
  data.financial = std::move(financial);
  return data;
}

}  // namespace mendavor::annual_report
