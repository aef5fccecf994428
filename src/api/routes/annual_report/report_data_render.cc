// The JSON of the annual report's data set: its blocks, schedules and texts in the documented order.
#include "api/routes/annual_report/report_data_render.h"

#include <optional>
#include <string_view>
#include <utility>

#include "annual_report/asset_movements.h"
#include "annual_report/stakeholders.h"
#include "json/writer.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;
using ar::AccountLine;
using ar::ReportSection;
using ar::SectionBlock;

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

// An account with its figures of the two years; `extra` is the member between its description
// and its figures (the placement's sub-label, or the account's type).
void write_account(json::Writer& w, std::string_view id, std::string_view description,
                   std::pair<std::string_view, const std::optional<std::string>&> extra, const Decimal& current,
                   const Decimal& previous) {
  w.begin_object();
  w.string_member("account_id", id);
  w.string_member("description", description);
  optional_text_member(w, extra.first, extra.second);
  amount_member(w, "current", current);
  amount_member(w, "previous", previous);
  w.end_object();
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
      write_account(w, line.account_id, line.description, {"sub_label", line.sub_label}, line.current, line.previous);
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

void write_checks(json::Writer& w, const ar::ReportChecks& checks) {
  w.key("checks");
  w.begin_object();
  bool_member(w, "structure_applied", checks.structure_applied);
  w.key("unplaced_accounts");
  w.begin_array();
  for (const ar::UnplacedAccount& account : checks.unplaced_accounts) {
    write_account(w, account.account_id, account.description, {"account_type", account.account_type}, account.current,
                  account.previous);
  }
  w.end_array();
  write_pair(w, "result_difference", checks.result_difference);
  write_pair(w, "balance_difference", checks.balance_difference);
  w.end_object();
}

}  // namespace

std::string annual_report_data_json(const ar::AnnualReportData& data) {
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
  write_pair(w, "result_of_year", data.result_of_year);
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
  write_checks(w, data.checks);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::annual_report
