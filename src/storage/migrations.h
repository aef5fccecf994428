// The database schema: the numbered scripts of src/storage/migrations/ (embedded at build time),
// the runner that applies them at every start, and the start-up checks of the tenant tables.
//
// There is no table of applied scripts. Every statement of every script runs at every start and
// is written to be harmless when it runs again: it changes nothing, fails and is skipped (an
// ALTER TABLE ... ADD COLUMN of a column that exists), or applies its effect again (seed rows
// that were deleted). The database's own schema is the only state. So the schema only grows by
// appending scripts; a new tenant table gets its company trigger in its script and its name in
// TENANT_TABLES.
//
// Nothing here fails or stops the start: failures are logged and the run goes on.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mendavor::storage {

class Pool;

struct MigrationScript {
  int number;             // 1 for 001_initial.sql
  std::string_view name;  // the file name
  std::string_view sql;
};

// Every script, number 001 first (generated from the .sql files by the build).
std::span<const MigrationScript> migration_scripts();

// Indexes that a later script drops because other indexes serve every query they served. The
// scripts that first created them still create them (IF NOT EXISTS), which at every start would
// build them anew over all rows only for the later script to drop them again: the runner passes
// over a CREATE INDEX of one of these names (counted as executed).
inline constexpr std::array<std::string_view, 10> RETIRED_INDEXES = {
    "idx_tl_account_year",
    "idx_tl_transaction",
    "idx_transactions_journal",
    "idx_transactions_date",
    "idx_transaction_lines_account",
    "idx_transactions_journal_year",
    "idx_transaction_lines_relation",
    "idx_tl_relation_history",
    "idx_audit_entity",
    "idx_transactions_period",
};

// Whether the statement creates one of RETIRED_INDEXES.
bool creates_retired_index(std::string_view sql);

// The tables whose rows belong to a company. Each must have its BEFORE INSERT trigger
// trg_<table>_company_fk; the orphan count looks at these (and at audit_log on its own).
inline constexpr std::array<std::string_view, 51> TENANT_TABLES = {
    "transactions",
    "transaction_lines",
    "relations",
    "ledger_accounts",
    "journals",
    "fiscal_periods",
    "fiscal_years",
    "vat_codes",
    "booking_templates",
    "budgets",
    "documents",
    "annual_report_sections",
    "annual_report_section_accounts",
    "annual_report_texts",
    "api_keys",
    "fixed_assets",
    "mailbox_messages",
    "margin_goods",
    "margin_period_totals",
    "ocr_supplier_rules",
    "partner_profit_shares",
    "relation_bank_accounts",
    "stakeholders",
    "mailbox_filters",
    "anomaly_dismissals",
    "year_end_checklist",
    "mobile_captures",
    "time_entries",
    "integrations",
    "integration_events",
    "integration_runs",
    "relation_external_mappings",
    "psd2_consents",
    "analysis_dimensions",
    "analysis_values",
    "transaction_line_analysis",
    "saved_reports",
    "approval_rules",
    "approval_requests",
    "groups",
    "group_permissions",
    "user_groups",
    "pending_changes",
    "user_invites",
    "transaction_questions",
    "transaction_question_threads",
    "fx_revaluations",
    "bank_staging_lines",
    "bank_match_rules",
    "audit_file_imports",
    "audit_file_import_bookings",
};

// Cuts a script into its statements, line by line, without a SQL parser:
// - a line whose trimmed text starts with "--" is dropped (a comment after code stays);
// - a statement ends at a line whose trimmed text ends with ';';
// - a line that is "BEGIN" or ends in " BEGIN" (any case) opens a block that only a line
//   "END;" (any case) closes, so a trigger with ';' inside its body stays one statement;
// - text left after the last line is a statement too, even without ';'.
// Statements keep their line breaks and indentation, each line followed by '\n'. Lines end at
// '\n'; one '\r' before it is removed.
std::vector<std::string> split_sql_statements(std::string_view script);

// Whether a failed statement's error is one that re-running the scripts produces on a database
// that is already up to date (a column added before, an object that exists, a column dropped
// before). Those are logged at DEBUG; any other failure (a read-only file, a full disk, a broken
// statement) at WARN.
bool is_expected_rerun_failure(std::string_view error_text);

struct SkippedStatement {
  int script = 0;         // the script's number
  std::string error;      // the database's error text
  bool expected = false;  // is_expected_rerun_failure(error)
};

struct MigrationRunReport {
  std::size_t executed = 0;               // statements that succeeded
  std::vector<SkippedStatement> skipped;  // statements that failed, in run order

  std::size_t skipped_expected() const;
  std::size_t skipped_unexpected() const;
};

// Runs every statement of `scripts` in order, each on its own (no transaction spans two), on
// whatever pooled connection is free. A failing statement is logged ("Migration statement
// skipped: {error}") and skipped.
MigrationRunReport run_migration_scripts(Pool& pool, std::span<const MigrationScript> scripts);

// The tables of TENANT_TABLES, in list order, that have no trigger trg_<table>_company_fk. When the
// schema cannot be read every table is returned.
std::vector<std::string_view> tables_missing_company_trigger(Pool& pool);

struct OrphanCounts {
  // Tables of TENANT_TABLES with rows whose company_id names no company, in list order.
  std::vector<std::pair<std::string_view, std::int64_t>> tables;
  std::int64_t audit_log = 0;  // audit_log rows with a company_id that names no company
  std::int64_t total = 0;
};

// Counts the rows whose company_id names no company. A count that cannot be read counts as 0.
// Rows with a NULL company_id are never counted.
OrphanCounts count_company_orphans(Pool& pool);

// The orphan count of one table: the rows whose company_id names no company. The distinct company
// ids are walked through the table's company index, one seek each, and only the rows of unknown
// companies are counted, so the cost follows the number of companies and orphans, not the size
// of the books. REQUIRES: an index of `table` that starts with company_id.
std::string orphan_count_sql(std::string_view table);

// Runs every embedded script, then logs a WARN line for each tenant table without its company
// trigger. Called once per start, right after the pool opens.
void migrate(Pool& pool);

// Logs the orphan counts (one WARN line per table, one for audit_log, then the total). Changes
// nothing. Called once per start, right after migrate.
void check_company_integrity(Pool& pool);

}  // namespace mendavor::storage
