#include "custom_reports/saved_reports.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/validation.h"
#include "custom_reports/report_engine.h"
#include "custom_reports/validate_report_config.h"

namespace mendavor::custom_reports {
namespace {

DomainError report_not_found(std::string_view id) {
  return DomainError::not_found("SavedReport", std::string(id));
}

bool sees(const SavedReportSummary& report, const RequestUser& user) {
  return visible_to(report.visibility, report.owner_user_id, user);
}

// The definition checked and in its stored form; the check's key as a Validation error.
Result<std::string> stored_config(const ReportConfig& config) {
  if (auto key = validate_report_config(config)) return fail(DomainError::validation(std::string(*key)));
  return report_config_to_json(config);
}

Result<void> check_chart_type(std::string_view chart_type) {
  if (!valid_chart_type(chart_type)) return fail(DomainError::validation("error.report.invalid_chart_type"));
  return {};
}

// NotFound unless the report exists and `user` may change it.
Result<void> require_changeable(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                std::string_view id) {
  auto owner = TRY(saved_report_owner(pool, company, id));
  if (!owner || !changeable_by(*owner, user)) return fail(report_not_found(id));
  return {};
}

// The ids of a comma-separated list, blanks around each ignored, each once in the order of its
// first mention. Validation "error.report.too_many_ids|max=50" for more distinct ids than that.
Result<std::vector<std::string_view>> distinct_report_ids(std::string_view ids) {
  std::vector<std::string_view> distinct;
  while (!ids.empty()) {
    const std::size_t comma = ids.find(',');
    const std::string_view id = trim_white_space(ids.substr(0, comma));
    ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    if (id.empty() || std::ranges::find(distinct, id) != distinct.end()) continue;
    if (distinct.size() == kMaxDashboardIds) {
      return fail(DomainError::validation(fmt::format("error.report.too_many_ids|max={}", kMaxDashboardIds)));
    }
    distinct.push_back(id);
  }
  return distinct;
}

void apply_run_period(ReportConfig& config, const RunPeriod& period) {
  if (!period.date_from && !period.date_to) return;
  const auto& saved = config.filter.date_range;
  config.filter.date_range = DateRange{
      period.date_from.value_or(saved ? saved->from : std::string("1970-01-01")),
      period.date_to.value_or(saved ? saved->to : std::string("2099-12-31")),
  };
}

// The engine's answer, or its error text as a Validation error.
Result<ReportResult> computed(storage::Pool& pool, std::string_view company, const ReportConfig& config) {
  auto result = build_report_sql(pool, company, config);
  if (!result) return fail(DomainError::validation(std::move(result).error()));
  return std::move(*result);
}

// A report that cannot be computed carries its reason and does not stop the others.
DashboardItem dashboard_item(storage::Pool& pool, std::string_view company, const SavedReport& report) {
  DashboardItem item{report.summary.id,         report.summary.name, report.summary.description,
                     report.summary.chart_type, std::nullopt,        std::nullopt};
  auto config = parse_report_config(report.config_json);
  if (!config) {
    item.error = "config JSON parse: " + config.error().describe();
  } else if (auto result = build_report_sql(pool, company, *config)) {
    item.result = std::move(*result);
  } else {
    item.error = std::move(result).error();
  }
  return item;
}

std::vector<DashboardItem> dashboard_items(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                           const std::vector<SavedReport>& reports) {
  std::vector<DashboardItem> items;
  for (const SavedReport& report : reports) {
    if (sees(report.summary, user)) items.push_back(dashboard_item(pool, company, report));
  }
  return items;
}

}  // namespace

Result<std::vector<SavedReportSummary>> list_visible_reports(storage::Pool& pool, std::string_view company,
                                                             const RequestUser& user) {
  auto reports = TRY(list_saved_reports(pool, company));
  std::erase_if(reports, [&](const SavedReportSummary& report) { return !sees(report, user); });
  return reports;
}

Result<SavedReport> load_visible_report(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                        std::string_view id) {
  auto report = TRY(load_saved_report(pool, company, id));
  if (!report || !sees(report->summary, user)) return fail(report_not_found(id));
  return std::move(*report);
}

Result<std::string> create_report(storage::Pool& pool, std::string_view company, const RequestUser& owner,
                                  const ReportDefinition& definition) {
  std::string_view name = trim_white_space(definition.name);
  if (name.empty()) return fail(DomainError::validation("error.report.name_required"));
  auto config_json = TRY(stored_config(definition.config));
  TRY(check_chart_type(definition.chart_type));
  auto id = TRY(new_saved_report_id());
  TRY(insert_saved_report(pool, {.id = id,
                                 .company_id = std::string(company),
                                 .name = std::string(name),
                                 .description = definition.description,
                                 .report_type = definition.report_type,
                                 .config_json = std::move(config_json),
                                 .visibility = definition.visibility,
                                 .owner_user_id = owner,
                                 .chart_type = definition.chart_type,
                                 .pinned_dashboard = definition.pinned_dashboard}));
  return id;
}

Result<void> edit_report(storage::Pool& pool, std::string_view company, const RequestUser& user, std::string_view id,
                         const ReportEdit& edit, std::string updated_at) {
  SavedReportChange change{.name = edit.name,
                           .description = edit.description,
                           .visibility = edit.visibility,
                           .chart_type = edit.chart_type,
                           .pinned_dashboard = edit.pinned_dashboard,
                           .updated_at = std::move(updated_at)};
  if (edit.config) change.config_json = TRY(stored_config(*edit.config));
  if (edit.chart_type) TRY(check_chart_type(*edit.chart_type));
  TRY(require_changeable(pool, company, user, id));
  return update_saved_report(pool, company, id, change);
}

Result<void> remove_report(storage::Pool& pool, std::string_view company, const RequestUser& user,
                           std::string_view id) {
  TRY(require_changeable(pool, company, user, id));
  if (TRY(delete_saved_report(pool, company, id)) == 0) return fail(report_not_found(id));
  return {};
}

Result<ReportResult> run_saved_report(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                      std::string_view id, const RunPeriod& period) {
  auto report = TRY(load_visible_report(pool, company, user, id));
  auto config = parse_report_config(report.config_json);
  if (!config) return fail(DomainError::validation("config JSON: " + config.error().describe()));
  apply_run_period(*config, period);
  return computed(pool, company, *config);
}

Result<ReportResult> preview_report(storage::Pool& pool, std::string_view company, const ReportConfig& config) {
  if (auto key = validate_report_config(config)) return fail(DomainError::validation(std::string(*key)));
  return computed(pool, company, config);
}

Result<std::vector<DashboardItem>> pinned_dashboard(storage::Pool& pool, std::string_view company,
                                                    const RequestUser& user) {
  return dashboard_items(pool, company, user, TRY(list_pinned_reports(pool, company)));
}

Result<std::vector<DashboardItem>> dashboard_by_ids(storage::Pool& pool, std::string_view company,
                                                    const RequestUser& user, std::string_view ids) {
  std::vector<SavedReport> reports;
  for (std::string_view id : TRY(distinct_report_ids(ids))) {
    if (auto report = TRY(load_saved_report(pool, company, id))) reports.push_back(std::move(*report));
  }
  return dashboard_items(pool, company, user, reports);
}

}  // namespace mendavor::custom_reports
