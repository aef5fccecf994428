// The JSON answers of the proposal and multi-year routes.
#include "api/routes/annual_report/proposal_render.h"

#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;

void write_reclassification(json::Writer& w, const ar::Reclassification& item) {
  w.begin_object();
  w.string_member("account_id", item.account.id);
  w.string_member("description", item.account.description);
  w.string_member("account_type", item.account.account_type);
  w.string_member("net_balance", item.balance.to_string());
  w.string_member("net_abs", item.balance.abs().to_string());
  w.key("current_section_id");
  if (item.current) {
    w.integer(item.current->id);
  } else {
    w.null();
  }
  w.key("current_section_label");
  if (item.current) {
    w.string(item.current->label);
  } else {
    w.null();
  }
  w.key("suggested_section_id");
  w.integer(item.suggested.id);
  w.string_member("suggested_section_label", item.suggested.label);
  w.string_member("suggested_section_parent", item.suggested.parent);
  w.string_member("matched_keyword", item.keyword);
  w.end_object();
}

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

void write_group(json::Writer& w, const ar::MultiYearGroup& group) {
  w.begin_object();
  w.string_member("parent", group.parent);
  w.string_member("label", group.label);
  w.key("sections");
  w.begin_array();
  for (const ar::MultiYearSection& section : group.sections) {
    w.begin_object();
    w.string_member("label", section.label);
    write_amounts(w, "values", section.values);
    w.end_object();
  }
  w.end_array();
  write_amounts(w, "totals_per_year", group.totals);
  w.end_object();
}

}  // namespace

std::string section_suggestions_json(std::span<const ar::SectionSuggestion> suggestions) {
  json::Writer w;
  w.begin_object();
  for (const auto& suggestion : suggestions) {
    w.key(suggestion.account_id);
    w.begin_object();
    w.key("section_id");
    w.integer(suggestion.section.id);
    w.string_member("section_label", suggestion.section.label);
    w.string_member("confidence", suggestion.confidence);
    w.string_member("reason", suggestion.reason);
    w.end_object();
  }
  w.end_object();
  return std::move(w).take();
}

std::string reclassifications_json(std::int32_t fiscal_year, std::span<const ar::Reclassification> items) {
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(fiscal_year);
  w.key("count");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.key("items");
  w.begin_array();
  for (const ar::Reclassification& item : items) write_reclassification(w, item);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string assignment_counts_json(const ar::AssignmentCounts& counts) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  for (auto [name, value] : {std::pair<std::string_view, std::int64_t>{"added", counts.added},
                             {"skipped_already_mapped", counts.already_mapped},
                             {"skipped_no_match", counts.no_match}}) {
    w.key(name);
    w.integer(value);
  }
  w.end_object();
  return std::move(w).take();
}

std::string multi_year_json(std::span<const std::int32_t> years, const ar::MultiYearFigures& figures) {
  json::Writer w;
  w.begin_object();
  w.key("fiscal_years");
  w.begin_array();
  for (std::int32_t year : years) w.integer(year);
  w.end_array();
  w.key("parents");
  w.begin_array();
  for (const ar::MultiYearGroup& group : figures.groups) write_group(w, group);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::annual_report
