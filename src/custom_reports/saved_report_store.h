// The saved report definitions of a company (`saved_reports`): the statements of the list, the
// read of one report, its insert, change and delete, and the access rules every reader of saved
// reports applies (who sees a report, who may change it).
//
// Every statement is one statement with bound values on one pooled connection; none opens a
// transaction. Database failures come back as Storage errors. Thread-safe as the pool is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::custom_reports {

// One row as the list shows it.
struct SavedReportSummary {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string report_type;
  std::string visibility;
  std::optional<std::string> owner_user_id;
  std::string chart_type;         // "none" when the column cannot be read as text
  bool pinned_dashboard = false;  // false when the column cannot be read as an integer
  std::string created_at;
  std::string updated_at;
};

// One row with its stored definition.
struct SavedReport {
  SavedReportSummary summary;
  std::string config_json;  // "{}" when the column cannot be read as text
};

// A new row. `owner_user_id` is the request's user, never a client's claim.
struct NewSavedReport {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::string report_type;
  std::string config_json;
  std::string visibility;
  std::optional<std::string> owner_user_id;
  std::string chart_type;
  bool pinned_dashboard = false;
};

// The columns an update sets; an absent member leaves its column as it is.
struct SavedReportChange {
  std::optional<std::string> name;
  // Absent: kept; present and empty: cleared (NULL); present with a text: replaced.
  std::optional<std::optional<std::string>> description;
  std::optional<std::string> visibility;
  std::optional<std::string> config_json;
  std::optional<std::string> chart_type;
  std::optional<bool> pinned_dashboard;
  std::string updated_at;  // written on every update
};

// Whether a request of `user` (none for a request without a session) sees a report: shared
// reports, reports without an owner, and the user's own. A report not visible is treated exactly
// like one that does not exist.
bool visible_to(std::string_view visibility, const std::optional<std::string>& owner,
                const std::optional<std::string>& user);
// Whether a request of `user` may change or delete a report: one without an owner, or the user's.
bool changeable_by(const std::optional<std::string>& owner, const std::optional<std::string>& user);

// Whether `chart_type` is exactly "none", "bar" or "line" (case matters).
bool valid_chart_type(std::string_view chart_type);

// A new report id: "rep_" and the 32 lower-case hex digits of a random version-4 UUID.
// Failure: Internal when the random source fails.
Result<std::string> new_saved_report_id();

// Every report of the company, `updated_at` text greatest first (no paging).
Result<std::vector<SavedReportSummary>> list_saved_reports(storage::Pool& pool, std::string_view company_id);

// The report, or nothing when the company has none with this id.
Result<std::optional<SavedReport>> load_saved_report(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view id);

// The company's reports pinned to the dashboard, with their definitions, `updated_at` text
// greatest first.
Result<std::vector<SavedReport>> list_pinned_reports(storage::Pool& pool, std::string_view company_id);

// The owner of the report: nothing when there is no such report, else its `owner_user_id`.
Result<std::optional<std::optional<std::string>>> saved_report_owner(storage::Pool& pool, std::string_view company_id,
                                                                     std::string_view id);

// Inserts the row; `created_at` and `updated_at` take their column defaults. A CHECK, the UNIQUE
// name per company, a used id and the company trigger fail as Storage.
Result<void> insert_saved_report(storage::Pool& pool, const NewSavedReport& report);

// Applies `change` to the report; an unknown id changes nothing and is no error.
Result<void> update_saved_report(storage::Pool& pool, std::string_view company_id, std::string_view id,
                                 const SavedReportChange& change);

// Deletes the report; the number of rows deleted (0 or 1).
Result<std::int64_t> delete_saved_report(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::custom_reports
