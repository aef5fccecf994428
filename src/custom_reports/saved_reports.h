// What the saved report routes do, over the store and the engine: creating, changing and deleting
// a definition with its checks and access rules, running a saved or unsaved definition, and the
// dashboard's items. A report the request's user may not see is treated exactly like one that does
// not exist (NotFound "SavedReport"), and so is a change of a report the user may not change.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "custom_reports/report_config.h"
#include "custom_reports/report_result.h"
#include "custom_reports/saved_report_store.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::custom_reports {

// The user of a request; none for a request without a session.
using RequestUser = std::optional<std::string>;

// A new definition as sent.
struct ReportDefinition {
  std::string name;  // stored trimmed
  std::optional<std::string> description;
  std::string report_type = "ledger";  // the column's CHECK decides
  std::string visibility = "private";  // the column's CHECK decides
  ReportConfig config;
  std::string chart_type = "none";
  bool pinned_dashboard = false;
};

// The change of a definition: an absent member leaves its column as it is, except `description`:
// absent keeps it, an empty inner value clears it, a text replaces it.
struct ReportEdit {
  std::optional<std::string> name;  // stored as sent: not trimmed, not checked
  std::optional<std::optional<std::string>> description;
  std::optional<std::string> visibility;
  std::optional<ReportConfig> config;
  std::optional<std::string> chart_type;
  std::optional<bool> pinned_dashboard;
};

// The dates a run puts over the saved range (passed on unchecked; the definition's check refuses
// an empty one).
struct RunPeriod {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
};

// One item of the dashboard: the report's identity, then its result or the reason it could not
// be computed.
struct DashboardItem {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string chart_type;
  std::optional<ReportResult> result;
  std::optional<std::string> error;
};

// The reports `user` sees, most recently updated text first.
Result<std::vector<SavedReportSummary>> list_visible_reports(storage::Pool& pool, std::string_view company,
                                                             const RequestUser& user);

// The report with its definition, when `user` sees it.
Result<SavedReport> load_visible_report(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                        std::string_view id);

// Checks and stores a new report owned by `owner`; its new id. Validation: a blank name
// ("error.report.name_required"), the definition's check, an unknown chart type
// ("error.report.invalid_chart_type"), in that order.
Result<std::string> create_report(storage::Pool& pool, std::string_view company, const RequestUser& owner,
                                  const ReportDefinition& definition);

// Checks and applies `edit`, stamped `updated_at`; NotFound("SavedReport", id) when the company
// has no such report that `user` may change, and nothing changes then.
Result<void> edit_report(storage::Pool& pool, std::string_view company, const RequestUser& user, std::string_view id,
                         const ReportEdit& edit, std::string updated_at);

// Deletes the report; NotFound when none was deleted.
Result<void> remove_report(storage::Pool& pool, std::string_view company, const RequestUser& user, std::string_view id);

// The saved report computed, over `period` when it names any date: a date sent replaces its end of
// the saved range, a missing end is kept from the saved range or left open ("1970-01-01",
// "2099-12-31"). Validation: a stored definition that is no JSON ("config JSON: ..."), the
// engine's error text.
Result<ReportResult> run_saved_report(storage::Pool& pool, std::string_view company, const RequestUser& user,
                                      std::string_view id, const RunPeriod& period);

// An unsaved definition computed, checked first.
Result<ReportResult> preview_report(storage::Pool& pool, std::string_view company, const ReportConfig& config);

// The pinned reports `user` sees, most recently updated first, each computed.
Result<std::vector<DashboardItem>> pinned_dashboard(storage::Pool& pool, std::string_view company,
                                                    const RequestUser& user);

// The most distinct report ids one dashboard request names.
inline constexpr std::size_t kMaxDashboardIds = 50;

// The reports named in `ids` (comma-separated, blanks around each ignored) that `user` sees, in
// that order, each computed once (a repeated id counts once, where it is first named); unknown ids
// give no item. Every row is read before the first report is computed, so a failing read answers
// nothing partial. Validation "error.report.too_many_ids|max=50" for more than kMaxDashboardIds
// distinct ids, before anything is read.
Result<std::vector<DashboardItem>> dashboard_by_ids(storage::Pool& pool, std::string_view company,
                                                    const RequestUser& user, std::string_view ids);

}  // namespace mendavor::custom_reports
