#include "custom_reports/saved_report_store.h"

#include <fmt/format.h>

#include "crypto/random.h"
#include "storage/pool.h"
#include "storage/row.h"
#include "storage/row_decoders.h"

namespace mendavor::custom_reports {
namespace {

constexpr std::string_view kSummaryColumns =
    "id, name, description, report_type, visibility, owner_user_id, chart_type, pinned_dashboard, created_at, "
    "updated_at";

Result<SavedReportSummary> summary_from_row(const storage::Row& row) {
  SavedReportSummary s;
  s.id = TRY(row.text("id"));
  s.name = TRY(row.text("name"));
  s.description = row.lenient_text("description");
  s.report_type = TRY(row.text("report_type"));
  s.visibility = TRY(row.text("visibility"));
  s.owner_user_id = row.lenient_text("owner_user_id");
  s.chart_type = row.lenient_text("chart_type").value_or("none");
  s.pinned_dashboard = row.lenient_int64("pinned_dashboard").value_or(0) != 0;
  s.created_at = TRY(row.text("created_at"));
  s.updated_at = TRY(row.text("updated_at"));
  return s;
}

Result<SavedReport> report_from_row(const storage::Row& row) {
  return SavedReport{TRY(summary_from_row(row)), row.lenient_text("config_json").value_or("{}")};
}

}  // namespace

bool visible_to(std::string_view visibility, const std::optional<std::string>& owner,
                const std::optional<std::string>& user) {
  return visibility == "shared" || changeable_by(owner, user);
}

bool changeable_by(const std::optional<std::string>& owner, const std::optional<std::string>& user) {
  return !owner || owner == user;
}

bool valid_chart_type(std::string_view chart_type) {
  return chart_type == "none" || chart_type == "bar" || chart_type == "line";
}

Result<std::string> new_saved_report_id() {
  return "rep_" + TRY(crypto::new_uuid_v4_simple());
}

Result<std::vector<SavedReportSummary>> list_saved_reports(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      fmt::format("SELECT {} FROM saved_reports WHERE company_id = ?1 ORDER BY updated_at DESC", kSummaryColumns),
      {company_id}));
  return storage::decode_rows(rows, summary_from_row);
}

Result<std::optional<SavedReport>> load_saved_report(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view id) {
  auto row = TRY(pool.fetch_optional(
      fmt::format("SELECT {}, config_json FROM saved_reports WHERE company_id = ?1 AND id = ?2", kSummaryColumns),
      {company_id, id}));
  if (!row) return std::optional<SavedReport>{};
  return std::optional<SavedReport>(TRY(report_from_row(*row)));
}

Result<std::vector<SavedReport>> list_pinned_reports(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(fmt::format("SELECT {}, config_json FROM saved_reports WHERE company_id = ?1 AND "
                                             "pinned_dashboard = 1 ORDER BY updated_at DESC",
                                             kSummaryColumns),
                                 {company_id}));
  return storage::decode_rows(rows, report_from_row);
}

Result<std::optional<std::optional<std::string>>> saved_report_owner(storage::Pool& pool, std::string_view company_id,
                                                                     std::string_view id) {
  auto row = TRY(pool.fetch_optional("SELECT owner_user_id FROM saved_reports WHERE company_id = ?1 AND id = ?2",
                                     {company_id, id}));
  if (!row) return std::optional<std::optional<std::string>>{};
  return std::optional<std::optional<std::string>>(row->lenient_text("owner_user_id"));
}

Result<void> insert_saved_report(storage::Pool& pool, const NewSavedReport& report) {
  TRY(pool.execute(
      "INSERT INTO saved_reports (id, company_id, name, description, report_type, config_json, visibility, "
      "owner_user_id, chart_type, pinned_dashboard) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {report.id, report.company_id, report.name, report.description, report.report_type, report.config_json,
       report.visibility, report.owner_user_id, report.chart_type, report.pinned_dashboard}));
  return {};
}

Result<void> update_saved_report(storage::Pool& pool, std::string_view company_id, std::string_view id,
                                 const SavedReportChange& change) {
  std::optional<std::string> description;
  if (change.description) description = *change.description;
  std::optional<std::int64_t> pinned;
  if (change.pinned_dashboard) pinned = *change.pinned_dashboard ? 1 : 0;
  TRY(pool.execute(
      "UPDATE saved_reports SET name = COALESCE(?1, name), "
      "description = CASE WHEN ?2 = 1 THEN ?3 ELSE description END, visibility = COALESCE(?4, visibility), "
      "config_json = COALESCE(?5, config_json), chart_type = COALESCE(?6, chart_type), "
      "pinned_dashboard = COALESCE(?7, pinned_dashboard), updated_at = ?8 WHERE company_id = ?9 AND id = ?10",
      {change.name, change.description.has_value(), description, change.visibility, change.config_json,
       change.chart_type, pinned, change.updated_at, company_id, id}));
  return {};
}

Result<std::int64_t> delete_saved_report(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return pool.execute("DELETE FROM saved_reports WHERE company_id = ?1 AND id = ?2", {company_id, id});
}

}  // namespace mendavor::custom_reports
