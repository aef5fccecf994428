// The statements of the company administration (/api/v1/companies): the company list, creation,
// the dashboard's counts, the workflow status and the purge. No JSON and no HTTP here.
//
// Every function borrows pooled connections per statement or per transaction and is thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "approvals/entity_change_gate.h"
#include "core/dates.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::companies {

// ---- who sees which company

// Who asks for a company list: the acting user (none for an anonymous caller) and, for an API key
// bound to a company, that company (empty otherwise).
struct Caller {
  std::optional<std::string> user_id;
  std::string bound_company;
};

// The companies a caller reaches, by the company rule of users/access_rules.h: an installation
// administrator every company; otherwise the companies where the user is in `Admin`, and the
// companies the user is listed for (only `default` when listed for none); an API key bound to a
// company that company only. An anonymous caller reaches none.
struct CompanyReach {
  bool all = false;
  std::set<std::string, std::less<>> ids;

  bool reaches(std::string_view company_id) const { return all || ids.contains(company_id); }
};

// Failure: Storage when the user's companies cannot be read (a failing `Admin` query counts as
// no membership, as everywhere else).
Result<CompanyReach> company_reach(storage::Pool& pool, const Caller& caller);

// ---- the list and creation

struct CompanyListItem {
  std::string id;
  std::string name;
  std::string created_at;
  std::optional<std::string> parent_company_id;  // also null when not text
  bool is_scenario = false;                      // false when NULL or not an integer
  std::optional<std::string> scenario_label;
  std::string workflow_status;  // "active" when NULL or not text
  std::optional<std::string> workflow_status_at;
  std::optional<std::string> workflow_note;
};

// Every company: ordinary companies first, then scenarios, each by name (byte order).
// Failure: Storage.
Result<std::vector<CompanyListItem>> list_companies(storage::Pool& pool);

// A new company needs an id and a name that are not blank (Validation
// "error.company.id_name_required") and an id a request can address: no white space at either end
// and no control character (Validation "error.company.invalid_id").
Result<void> check_new_company(std::string_view id, std::string_view name);

// AlreadyExists "Company" for an id a company already has: a second create must not answer
// "created" for nothing made.
Result<void> refuse_taken_company_id(storage::Pool& pool, std::string_view id);

// In one transaction: the company (an existing id keeps its name), its five system groups where
// missing, and the twelve periods of `fiscal_year` where missing (starting at the company's
// `fiscal_year_start_month`). Failure: Storage; nothing is written.
Result<void> create_company(storage::Pool& pool, std::string_view id, std::string_view name, std::int32_t fiscal_year);
// The same inside a write transaction the caller holds (a held creation carried out on approval);
// the caller abandons its transaction on failure.
Result<void> create_company(storage::DbTransaction& tx, std::string_view id, std::string_view name,
                            std::int32_t fiscal_year);
// A new company through the four-eyes gate of company `default`, where a hard rule holds the
// creation back until a decision: checked as check_new_company and refuse_taken_company_id before
// the gate, then made as create_company. A held creation carries {"id","name"}.
// Failure: those checks' and create_company's; Storage "approval gate for company create: ..."
// when the gate fails (nothing made).
Result<approvals::GatedChange> create_company_through_gate(storage::Pool& pool, std::string_view id,
                                                           std::string_view name, std::int32_t fiscal_year,
                                                           const approvals::Requester& requester);

// Held company changes carried out on approval, inside the caller's write transaction. A rename
// needs a name that is not blank (Validation "error.company.id_name_required"); no company with
// the id changes nothing. A company goes only while no table holds a row of it (Validation
// "Cannot delete company '{id}': table {table} holds its rows") and no scenario was copied from it
// (Conflict "error.company.in_use|id={id}&used_by=scenarios"): removing a company with its books
// and scenarios is the purge's, with its confirmation. Failure otherwise: Storage.
Result<void> rename_company(storage::DbTransaction& tx, std::string_view id, std::string_view name);
Result<void> delete_empty_company(storage::DbTransaction& tx, std::string_view id);

// ---- the dashboard

struct DashboardCompany {
  std::string id;
  std::string name;
  std::string workflow_status;  // "active" when NULL or not text
  std::optional<std::string> workflow_status_at;
  std::optional<std::string> workflow_note;
};

// The companies that are not scenarios, by name (byte order). Failure: Storage.
Result<std::vector<DashboardCompany>> dashboard_companies(storage::Pool& pool);

struct ReviewCounts {
  std::int64_t open = 0;
  std::int64_t question = 0;
  std::int64_t approved = 0;
  std::int64_t total = 0;
};

// The company's bookings by review status, from the kept counts (booking_review_counts, a row
// per status), so the dashboard costs the same however many bookings its companies hold; until
// those are complete, from the (company_id, review_status) index. Failure: Storage.
Result<ReviewCounts> review_counts(storage::Pool& pool, std::string_view company_id);

// The minutes of the company's time entries whose entry_date starts with `month` ("%Y-%m").
// A failing query gives 0.
std::int64_t minutes_in_month(storage::Pool& pool, std::string_view company_id, std::string_view month);

// One company of the dashboard with its counts.
struct DashboardLine {
  DashboardCompany company;
  ReviewCounts review;
  std::optional<int> vat_deadline_days;  // the same on every line
  std::int64_t minutes_this_month = 0;
};

struct Dashboard {
  std::string as_of;  // today, "%Y-%m-%d"
  std::vector<DashboardLine> items;
};

// The dashboard of `today` (the local date): one line per company that `reach` reaches and is no
// scenario, by name. Failure: Storage.
Result<Dashboard> company_dashboard(storage::Pool& pool, const CompanyReach& reach, const Date& today);

// ---- the workflow status

// The eight statuses, in the order of a client's year.
inline constexpr std::array<std::string_view, 8> WORKFLOW_STATUSES = {
    "active", "intake", "awaiting_data", "in_progress", "ready_for_review", "approved", "submitted", "closed",
};
// Exact, case-sensitive comparison with the eight.
bool is_workflow_status(std::string_view status);

struct WorkflowChange {
  std::string status;  // REQUIRES: is_workflow_status
  std::string at;      // RFC 3339 UTC text
  std::optional<std::string> by;
  std::optional<std::string> note;  // none clears an earlier note
};

// Writes the four workflow columns of the company. False when no company has the id.
// Failure: Storage.
Result<bool> set_workflow_status(storage::Pool& pool, std::string_view company_id, const WorkflowChange& change);

// The audit detail of a change: "status={status} by={by}", with `by` the way the audit details
// have always shown an optional user: Some("u1") or None, the id's quotes, backslashes and
// control characters escaped with a backslash.
std::string workflow_audit_detail(const WorkflowChange& change);

// ---- the purge

// The tables that have a `company_id` column, read from the schema (so tables added later are
// covered without a list to keep), by name. Failure: Storage.
Result<std::vector<std::string>> company_tables(storage::DbTransaction& tx);
Result<std::vector<std::string>> company_tables(storage::Pool& pool);

struct PurgeOutcome {
  // The company's rows before the purge in the seven main tables, under their answer keys, in
  // answer order ("relaties", "rekeningen", "boekingen", "boekingsregels", "dagboeken",
  // "btw_codes", "documenten").
  std::vector<std::pair<std::string_view, std::int64_t>> counts;
  std::int64_t relations = 0;
  std::int64_t transactions = 0;
  // The scenario companies purged with it, by id.
  std::vector<std::string> scenarios;
};

// Deletes every row of the company from every table with a `company_id` column and then the
// company itself, and the same for every scenario copied from it. A first commit counts and hides
// them all (storage/company_batches.h: from then on nothing finds them); the rows then go in
// batches that commit one by one, so that other companies' writers go in between. Failure:
// Storage; what is left stays hidden and the next start deletes it.
Result<PurgeOutcome> purge_company(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::companies
