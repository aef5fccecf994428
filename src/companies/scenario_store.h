// The statements of the what-if scenario companies (/api/v1/scenarios): the copy of a company into
// a new scenario company, the list of a company's scenarios, the deletion of a scenario with every
// row it holds, and the totals that compare a scenario with its parent. No JSON and no HTTP here.
//
// A scenario is an ordinary row of `companies` with `is_scenario` 1 and `parent_company_id`
// naming the company it was copied from; its books are copies of the parent's rows of
// storage::SCENARIO_TABLES. Every function borrows pooled connections per statement or per
// transaction and is thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/result.h"
#include "storage/company_batches.h"
#include "storage/pool.h"

namespace mendavor::companies {

// `time` in UTC as "%Y%m%d_%H%M%S", the stamp of a scenario's id (one-second resolution).
std::string scenario_timestamp_text(clock::TimePoint time);

// A database error's text made fit to stand as a parameter of an error key: "|" becomes ";" and
// "&" becomes "+".
std::string cleaned_detail(std::string_view text);

// ---- creation

struct ParentCompany {
  std::string name;          // empty when unreadable
  bool is_scenario = false;  // false when unreadable
};

// The company a scenario would be copied from; nothing when no company has the id.
// Failure: Storage.
Result<std::optional<ParentCompany>> read_parent(storage::Pool& pool, std::string_view parent_id);

struct NewScenario {
  std::string id;    // "{parent}__scn_{scenario_timestamp_text}"
  std::string name;  // "{parent name} — {label}"
  std::string parent_id;
  std::string label;                      // trimmed
  std::optional<std::string> note;        // as sent
  std::string created_at;                 // RFC 3339 UTC
  std::optional<std::string> created_by;  // the acting user
};

// Table and rows copied, in copy order.
using RowsCopied = std::vector<std::pair<std::string_view, std::int64_t>>;

// The scenario's company row (address and tax fields from the parent), one copy per table of
// SCENARIO_TABLES, and the "scenario_create" audit entry of the parent, written in batches that
// commit one by one (storage/company_batches.h) from one picture of the parent (a read
// transaction of its own), so that other companies' writers go in between. The scenario is
// marked unfinished, found by nothing, until the last batch commits; on failure what was
// committed is deleted again. A `scenario.id` another company already has gets the first free
// suffix "_2", "_3", ... (two scenarios made in the same second).
// Failure: Validation "error.scenario.company_insert_failed|detail={db text}",
// "error.scenario.company_insert_no_rows" (the parent vanished), the failures of
// copy_tenant_table; Storage when a batch cannot begin or commit.
Result<RowsCopied> create_scenario_company(storage::Pool& pool, NewScenario& scenario);

// What a new scenario is asked for.
struct ScenarioRequest {
  std::string parent_id;   // the company copied; the caller has checked its access and key
  std::string_view label;  // as sent; trimmed of white space
  std::optional<std::string> note;
  std::optional<std::string> created_by;
};

struct CreatedScenario {
  NewScenario scenario;
  RowsCopied copied;
};

// The scenarios a company may hold at once (those under way included): each is a whole copy of
// its books.
inline constexpr std::int64_t kMostScenariosPerCompany = 20;

// Conflict "error.scenario.limit_reached|most=20" when the company holds that many scenarios.
// Failure otherwise: Storage.
Result<void> refuse_past_scenario_cap(storage::Pool& pool, std::string_view parent_id);

// The scenario copied from the parent now, named and stamped as NewScenario says.
// Failure: Validation "error.scenario.empty_label" (checked first) and
// "error.scenario.parent_is_scenario"; NotFound ("Company", parent); Conflict
// "error.scenario.limit_reached|most=20" (refuse_past_scenario_cap); those of
// create_scenario_company.
Result<CreatedScenario> create_scenario(storage::Pool& pool, const ScenarioRequest& request);

// Copies the rows of `parent_id` in `table` (one of SCENARIO_TABLES) as `picture` reads them to
// `scenario_id`, over the table's live column list and in its key order, in `into`'s batches.
// The rows copied.
// Failure: Storage "copy_tenant_table: '{table}' niet in scenario-whitelist", "table_info leeg
// voor '{table}'", "'{table}' heeft geen company_id-kolom", or the text of a failing PRAGMA;
// Validation "error.scenario.copy_failed|table={table}&detail={db text}"; a full disk, a database
// busy past the time-out or exhausted memory as the Storage error it is (storage_fault).
Result<std::int64_t> copy_tenant_table(storage::Lease& picture, storage::BatchedWrites& into, std::string_view table,
                                       std::string_view parent_id, std::string_view scenario_id);

// ---- list

struct ScenarioSummary {
  std::string id;
  std::string name;
  std::optional<std::string> parent_company_id;
  std::optional<std::string> label;
  std::optional<std::string> note;
  std::optional<std::string> created_at;
  std::optional<std::string> created_by;
  std::optional<std::string> created_by_name;  // display name, else username, else created_by
};

// One row of the list statement (columns id, name, parent_company_id, scenario_label,
// scenario_note, scenario_created_at, scenario_created_by, creator_display_name,
// creator_username); unreadable optional columns count as null.
ScenarioSummary scenario_summary_from_row(const storage::Row& row);

// The scenarios whose parent is `parent_id`, newest first (undated ones last). Failure: Storage.
Result<std::vector<ScenarioSummary>> list_scenarios(storage::Pool& pool, std::string_view parent_id);

// ---- deletion and comparison

struct ScenarioRow {
  std::string name;                      // empty when unreadable
  std::optional<std::string> parent_id;  // null when unreadable
  bool is_scenario = false;              // `is_scenario` is exactly 1
};

// The company `id` as the deletion and the comparison see it; nothing when there is none.
// Failure: Storage.
Result<std::optional<ScenarioRow>> find_company_row(storage::Pool& pool, std::string_view id);

// The company `id`, when it is a scenario.
// Failure: NotFound ("Scenario", id); Validation "error.scenario.not_a_scenario"; Storage.
Result<ScenarioRow> find_scenario(storage::Pool& pool, std::string_view id);

// In one write transaction: the scenario's rows of SCENARIO_TABLES (last to first), then its rows
// of every other table with a `company_id` column except `audit_log` and its counts
// (`audit_log_*`), then its company row (only while it is a scenario), and the audit entry
// `audit_details` under `audit_company`. Nothing is deleted on failure. Failure: Storage
// ("cleanup {table}: {db text}" for a failing table).
Result<void> delete_scenario_company(storage::Pool& pool, std::string_view scenario_id, std::string_view audit_company,
                                     std::string_view audit_details);

// The totals a scenario is compared with its parent by.
struct CompareTotals {
  std::string company_id;
  std::string name;
  Decimal net_result;                  // credit minus debit of the profit-and-loss lines
  Decimal total_assets;                // the debit balances of the balance-sheet accounts
  Decimal total_liabilities;           // the credit balances of the balance-sheet accounts, as positive sums
  std::int64_t transaction_count = 0;  // 0 when the count fails
};

// Every line and booking of the company, whatever its date or state; a line counts with its
// base-currency amount where it has one. Failure: Storage (a failing read of the lines),
// Internal (a total past the decimal range).
Result<CompareTotals> compute_scenario_totals(storage::Pool& pool, std::string_view company_id, std::string_view name);

struct ScenarioComparison {
  CompareTotals parent;
  CompareTotals scenario;
};

// The totals of the scenario `id` and of its parent; a parent that is gone still compares, under
// its id. REQUIRES: scenario.parent_id. Failure: those of compute_scenario_totals.
Result<ScenarioComparison> compare_with_parent(storage::Pool& pool, std::string_view id, const ScenarioRow& scenario);

}  // namespace mendavor::companies
