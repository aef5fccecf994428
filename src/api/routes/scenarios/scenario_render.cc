// The scenario routes' answers.
#include "api/routes/scenarios/scenario_render.h"

#include "json/optional_member.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

void write_totals(json::Writer& w, const companies::CompareTotals& totals) {
  w.begin_object();
  w.string_member("company_id", totals.company_id);
  w.string_member("name", totals.name);
  w.string_member("net_result", totals.net_result.to_string());
  w.string_member("total_assets", totals.total_assets.to_string());
  w.string_member("total_liabilities", totals.total_liabilities.to_string());
  w.key("transaction_count");
  w.integer(totals.transaction_count);
  w.end_object();
}

void write_summary(json::Writer& w, const companies::ScenarioSummary& item) {
  w.begin_object();
  w.string_member("id", item.id);
  w.string_member("name", item.name);
  json::optional_member(w, "parent_company_id", item.parent_company_id);
  json::optional_member(w, "label", item.label);
  json::optional_member(w, "note", item.note);
  json::optional_member(w, "created_at", item.created_at);
  json::optional_member(w, "created_by", item.created_by);
  json::optional_member(w, "created_by_name", item.created_by_name);
  w.end_object();
}

}  // namespace

std::string scenario_created_json(const companies::NewScenario& scenario, const companies::RowsCopied& copied) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.string_member("scenario_id", scenario.id);
  w.string_member("name", scenario.name);
  w.string_member("parent_company_id", scenario.parent_id);
  w.string_member("label", scenario.label);
  w.key("rows_copied");
  w.begin_object();
  for (const auto& [table, rows] : copied) {
    w.key(table);
    w.integer(rows);
  }
  w.end_object();
  w.end_object();
  return std::move(w).take();
}

std::string scenario_list_json(const std::vector<companies::ScenarioSummary>& items) {
  json::Writer w;
  w.begin_array();
  for (const auto& item : items) write_summary(w, item);
  w.end_array();
  return std::move(w).take();
}

std::string scenario_comparison_json(const companies::CompareTotals& parent, const companies::CompareTotals& scenario) {
  json::Writer w;
  w.begin_object();
  w.key("parent");
  write_totals(w, parent);
  w.key("scenario");
  write_totals(w, scenario);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api
