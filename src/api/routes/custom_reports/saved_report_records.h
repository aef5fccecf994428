// The bodies of the saved report routes: CreatePayload (POST /api/v1/custom-reports/create),
// UpdatePayload (POST /update), RunPayload (POST /run) and PreviewPayload (POST /preview), and the
// query of GET /dashboard-data. The definition itself is a custom_reports::ReportConfig.
#pragma once

#include <optional>
#include <string>

#include "custom_reports/report_config.h"
#include "json/codec_fwd.h"

namespace mendavor::api {

// Null counts as absent only for the fields typed "text or null"; a null name, report_type,
// visibility, config, chart_type or pinned_dashboard is refused as the wrong type.
struct CreatePayload {
  std::optional<std::string> company_id;  // preferred to the query's
  std::string name;                       // stored trimmed
  std::optional<std::string> description;
  std::string report_type = "ledger";        // the column's CHECK decides
  std::string visibility = "private";        // the column's CHECK decides
  std::optional<std::string> owner_user_id;  // read and not used: the owner is the request's user
  custom_reports::ReportConfig config;
  std::string chart_type = "none";
  bool pinned_dashboard = false;
};

// Every optional field may be absent or null, which leaves the column as it is, except
// `description`: absent keeps it, null clears it, a text replaces it.
struct UpdatePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> name;  // stored as sent: not trimmed, not checked
  std::optional<std::optional<std::string>> description;
  std::optional<std::string> visibility;
  std::optional<custom_reports::ReportConfig> config;
  std::optional<std::string> chart_type;
  std::optional<bool> pinned_dashboard;
};

// A saved report run, optionally over other dates (passed on unchecked; the definition's check
// refuses an empty one).
struct RunPayload {
  std::optional<std::string> company_id;  // preferred to the query's
  std::string id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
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
}  // namespace mendavor::json
