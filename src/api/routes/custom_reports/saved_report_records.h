// The bodies of the saved report routes: CreatePayload (POST /api/v1/custom-reports/create),
// UpdatePayload (POST /update), RunPayload (POST /run) and PreviewPayload (POST /preview), the
// query of GET /dashboard-data, and the JSON forms of the answers: a saved report, a computed
// report ({"columns","rows":[{"code","label","cells"}],"totals","insights":[{...}]}, every decimal
// a string in plain notation with the digits it carries, an absent percentage null) and a
// dashboard item. The definition itself is a custom_reports::ReportConfig.
#pragma once

#include <optional>
#include <string>

#include "custom_reports/saved_reports.h"
#include "json/codec_fwd.h"

namespace mendavor::api {

// Null counts as absent only for the fields typed "text or null"; a null name, report_type,
// visibility, config, chart_type or pinned_dashboard is refused as the wrong type.
struct CreatePayload {
  std::optional<std::string> company_id;  // preferred to the query's
  custom_reports::ReportDefinition definition;
  std::optional<std::string> owner_user_id;  // read and not used: the owner is the request's user
};

// Every optional field may be absent or null, which leaves the column as it is, except
// `description`: absent keeps it, null clears it, a text replaces it.
struct UpdatePayload {
  std::string id;
  std::optional<std::string> company_id;
  custom_reports::ReportEdit edit;
};

// A saved report run, optionally over other dates.
struct RunPayload {
  std::optional<std::string> company_id;  // preferred to the query's
  std::string id;
  custom_reports::RunPeriod period;
};

// An unsaved definition to compute.
struct PreviewPayload {
  std::optional<std::string> company_id;  // preferred to the query's
  custom_reports::ReportConfig config;
};

// GET /dashboard-data: `ids` is a comma-separated list of report ids (absent: none).
struct DashboardDataQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> ids;
};

}  // namespace mendavor::api

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::CreatePayload);
MENDAVOR_JSON_RECORD(api::UpdatePayload);
MENDAVOR_JSON_RECORD(api::RunPayload);
MENDAVOR_JSON_RECORD(api::PreviewPayload);
MENDAVOR_JSON_RECORD(api::DashboardDataQuery);
// Written only: a list item; with its definition ("config" between `report_type` and
// `visibility`, null when the stored text is no JSON); a computed report; a dashboard item
// ("result" or "error").
MENDAVOR_JSON_RECORD(custom_reports::SavedReportSummary);
MENDAVOR_JSON_RECORD(custom_reports::SavedReport);
MENDAVOR_JSON_RECORD(custom_reports::ReportRow);
MENDAVOR_JSON_RECORD(custom_reports::Insight);
MENDAVOR_JSON_RECORD(custom_reports::ReportResult);
MENDAVOR_JSON_RECORD(custom_reports::DashboardItem);
}  // namespace mendavor::json
