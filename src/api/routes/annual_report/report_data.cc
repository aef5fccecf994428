// The annual report's data set: the reads, the assembly of the blocks and schedules, the JSON.
#include "api/routes/annual_report/report_data.h"

#include <array>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "annual_report/asset_movements.h"
#include "annual_report/stakeholders.h"
#include "api/routes/annual_report/annual_report_store.h"
#include "api/routes/annual_report/fixed_asset_store.h"
#include "api/routes/annual_report/mapping_rules.h"
#include "api/routes/annual_report/report_data_store.h"
#include "api/routes/annual_report/stakeholder_store.h"
#include "coa/account_rules.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "json/writer.h"
#include "reports/year_totals.h"
#include "storage/settings.h"

namespace mendavor::api::annual_report {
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
      ReportSection section{.id = stored.id, .label = stored.label, .show_detail = stored.show_detail,
                            .calculated = stored.calculated};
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

// ---- JSON

void amount_member(json::Writer& w, std::string_view name, const Decimal& amount) {
  w.string_member(name, ar::amount_text(amount));
}

void optional_text_member(json::Writer& w, std::string_view name, const std::optional<std::string>& text) {
  w.key(name);
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

void bool_member(json::Writer& w, std::string_view name, bool value) {
  w.key(name);
  w.boolean(value);
}

void write_block(json::Writer& w, std::string_view name, const SectionBlock& block) {
  w.key(name);
  w.begin_object();
  w.string_member("parent", block.parent);
  w.key("sections");
  w.begin_array();
  for (const ReportSection& section : block.sections) {
    w.begin_object();
    w.key("id");
    w.integer(section.id);
    w.string_member("label", section.label);
    bool_member(w, "show_detail", section.show_detail);
    bool_member(w, "calculated", section.calculated);
    amount_member(w, "current_total", section.current_total);
    amount_member(w, "previous_total", section.previous_total);
    w.key("accounts");
    w.begin_array();
    for (const AccountLine& line : section.accounts) {
      w.begin_object();
      w.string_member("account_id", line.account_id);
      w.string_member("description", line.description);
      optional_text_member(w, "sub_label", line.sub_label);
      amount_member(w, "current", line.current);
      amount_member(w, "previous", line.previous);
      w.end_object();
    }
    w.end_array();
    if (section.post_result_destination) bool_member(w, "post_result_destination", true);
    w.end_object();
  }
  w.end_array();
  amount_member(w, "total_current", block.total_current);
  amount_member(w, "total_previous", block.total_previous);
  w.end_object();
}

void write_pair(json::Writer& w, std::string_view name, const ar::YearPair& pair) {
  w.key(name);
  w.begin_object();
  amount_member(w, "current", pair.current);
  amount_member(w, "previous", pair.previous);
  w.end_object();
}

void write_stakeholder(json::Writer& w, const ar::CapitalMutation& row) {
  w.begin_object();
  w.string_member("id", row.id);
  w.string_member("name", row.name);
  w.string_member("role", row.role);
  w.string_member("share_pct", row.share_pct.to_string());
  optional_text_member(w, "capital_account_id", row.capital_account_id);
  optional_text_member(w, "current_account_id", row.current_account_id);
  w.string_member("interest_rate_pct", row.interest_rate_pct);
  w.key("capital_mutation");
  w.begin_object();
  amount_member(w, "opening_balance", row.opening_balance);
  amount_member(w, "withdrawals", row.withdrawals);
  amount_member(w, "deposits", row.deposits);
  amount_member(w, "interest", row.interest);
  amount_member(w, "share_of_result", row.share_of_result);
  amount_member(w, "closing_balance", row.closing_balance);
  w.end_object();
  w.end_object();
}

void write_fixed_assets(json::Writer& w, const ar::FixedAssetMovements& movements) {
  w.key("fixed_assets");
  w.begin_object();
  w.key("categories");
  w.begin_array();
  for (const auto& row : movements.categories) {
    w.begin_object();
    w.string_member("name", row.name);
    amount_member(w, "opening_cost", row.opening_cost);
    amount_member(w, "opening_depreciation", row.opening_depreciation);
    amount_member(w, "opening_book_value", row.opening_book_value);
    amount_member(w, "additions", row.additions);
    amount_member(w, "disposals", row.disposals);
    amount_member(w, "depreciation_this_year", row.depreciation_this_year);
    amount_member(w, "closing_cost", row.closing_cost);
    amount_member(w, "closing_depreciation", row.closing_depreciation);
    amount_member(w, "closing_book_value", row.closing_book_value);
    w.string_member("depreciation_pct", std::to_string(row.depreciation_pct));
    w.end_object();
  }
  w.end_array();
  w.key("assets");
  w.begin_array();
  for (const auto& line : movements.assets) {
    w.begin_object();
    w.string_member("asset_id", line.asset_id);
    w.string_member("description", line.description);
    optional_text_member(w, "category", line.category);
    w.string_member("purchase_date", line.purchase_date);
    amount_member(w, "purchase_price", line.purchase_price);
    amount_member(w, "residual_value", line.residual_value);
    w.string_member("depreciation_method", line.depreciation_method);
    w.key("depreciation_years");
    w.integer(line.depreciation_years);
    optional_text_member(w, "disposed_date", line.disposed_date);
    amount_member(w, "depreciation_this_year", line.depreciation_this_year);
    amount_member(w, "accumulated_depreciation", line.accumulated_depreciation);
    amount_member(w, "book_value_end_of_year", line.book_value_end_of_year);
    bool_member(w, "fully_depreciated", line.fully_depreciated);
    w.end_object();
  }
  w.end_array();
  w.end_object();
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

  if (auto header = TRY(store::company_header(pool, company_id))) {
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

  data.post_result_destination = post_result_destination;
  if (post_result_destination) {
    TRY(ar::post_result_to_equity(liabilities, data.result_before_tax.current, data.result_before_tax.previous));
  }
  data.check = TRY(ar::check_balance(assets, liabilities));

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

std::string annual_report_data_json(const AnnualReportData& data) {
  json::Writer w;
  w.begin_object();
  w.string_member("company_id", data.company_id);
  w.string_member("company_name", data.company_name);
  w.string_member("company_city", data.company_city);
  w.string_member("legal_form", data.legal_form);
  w.string_member("company_size", data.company_size);
  w.key("fiscal_year");
  w.integer(data.fiscal_year);
  w.key("previous_year");
  w.integer(data.previous_year);
  w.string_member("generated_at", data.generated_at);

  w.key("balance");
  w.begin_object();
  write_block(w, "assets", data.assets);
  write_block(w, "liabilities", data.liabilities);
  bool_member(w, "post_result_destination", data.post_result_destination);
  w.key("check");
  w.begin_object();
  const auto& check = data.check;
  amount_member(w, "assets_current", check.assets_current);
  amount_member(w, "liabilities_current", check.liabilities_current);
  amount_member(w, "assets_previous", check.assets_previous);
  amount_member(w, "liabilities_previous", check.liabilities_previous);
  amount_member(w, "diff_current", check.diff_current);
  amount_member(w, "diff_previous", check.diff_previous);
  bool_member(w, "balanced_current", check.balanced_current);
  bool_member(w, "balanced_previous", check.balanced_previous);
  w.end_object();
  w.end_object();

  w.key("profit_loss");
  w.begin_object();
  write_block(w, "revenue", data.revenue);
  write_block(w, "cost_of_sales", data.cost_of_sales);
  write_pair(w, "gross_margin", data.gross_margin);
  write_block(w, "expenses", data.expenses);
  write_pair(w, "operating_result", data.operating_result);
  write_block(w, "financial", data.financial);
  write_pair(w, "result_before_tax", data.result_before_tax);
  w.end_object();

  w.key("texts");
  w.begin_object();
  for (const auto& [key, value] : data.texts) w.string_member(key, value);
  w.end_object();
  w.key("stakeholders");
  w.begin_array();
  for (const auto& row : data.stakeholders) write_stakeholder(w, row);
  w.end_array();
  write_fixed_assets(w, data.fixed_assets);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::annual_report
