// The full data export: one company's rows of 30 tables as JSON, straight from SQLite's JSON
// functions, with its company record, its documents, a manifest and a Dutch read-me, as one ZIP
// archive built in memory (each table waits in a temporary file until it is compressed). Used by
// GET /api/v1/exports/full.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "exports/export_archive.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

namespace mendavor::exports {

// The tables of the export, in the order of their entries, read-me lines and row counts.
inline constexpr std::array<std::string_view, 30> FULL_EXPORT_TABLES = {
    "relations",
    "relation_bank_accounts",
    "ledger_accounts",
    "vat_codes",
    "vat_rate_periods",
    "vat_return_mappings",
    "ob_rubriek_mapping",
    "fiscal_years",
    "fiscal_periods",
    "journals",
    "transactions",
    "transaction_lines",
    "documents",
    "booking_templates",
    "bank_profiles",
    "settings",
    "audit_log",
    "exchange_rates",
    "margin_goods",
    "margin_period_totals",
    "annual_report_sections",
    "annual_report_section_accounts",
    "annual_report_texts",
    "stakeholders",
    "fixed_assets",
    "account_suggestion_rules",
    "account_exclusion_rules",
    "partner_profit_shares",
    "ocr_supplier_rules",
    "budgets",
};

// The names of the `pragma_table_info` rows (columns `name`, `type`) whose declared type is not
// "blob" (ASCII case ignored; "LONGBLOB" or no type keep the column), in column order. Pure.
std::vector<std::string> exportable_columns(const std::vector<storage::Row>& table_info);

// The company's rows of `table` as one compact JSON array (members: the exportable columns, in
// column order) and their number; "[]" and 0 for a table that does not exist or has no
// `company_id` column. In `settings`, a value of one of `sealed_setting_keys` (the keys the server
// keeps sealed) is written as stored when sealed (or empty) and as null when it is still plain text.
// Failure: Storage "pragma {table}: ..." or "dump {table}: ..." (a BLOB in a column of another
// declared type makes SQLite's JSON functions fail). REQUIRES: `table` comes from the code, never
// from a request. Thread-safe.
Result<std::pair<std::string, std::int64_t>> dump_company_table(storage::Pool& pool, std::string_view table,
                                                                std::string_view company_id,
                                                                std::span<const std::string_view> sealed_setting_keys);

// Takes the next bytes of a table's JSON; its failure ends the dump and is returned.
using TableSink = std::function<Result<void>(std::string_view)>;

// The same array handed to `out` a row at a time, so that a large table is never one text; the
// number of rows. Failure: as dump_company_table, or the first failure of `out`.
Result<std::int64_t> write_company_table(storage::Pool& pool, std::string_view table, std::string_view company_id,
                                         std::span<const std::string_view> sealed_setting_keys, const TableSink& out);

struct FullExport {
  std::string file_name;  // "mendavor-full-{company}-{local date}.zip"
  std::string bytes;
};

// The archive: "company.json", "{table}.json" per table, "documents/{id}__{file name}" per
// readable document, "manifest.json", "README.txt"; `sealed_setting_keys` as for
// `dump_company_table`. Reads only; the statements share no transaction. Failure: Storage
// "companies: ...", "pragma ...", "dump ...", "documents bytes: ...", "zip: ...", "zip write: ...",
// "zip finish: ...". The archive goes to `out` in pieces; the table dumps and documents wait in
// temporary files until compressed, and the archive is written to one, so memory holds neither.
// Thread-safe.
Result<void> write_full_export(storage::Pool& pool, std::string_view company_id,
                               std::span<const std::string_view> sealed_setting_keys, const ArchiveSink& out);

// "mendavor-full-{company}-{local date}.zip". Reads the clock.
std::string full_export_file_name(std::string_view company_id);

// The same archive held in memory (tests, benchmarks). Failures as write_full_export.
Result<FullExport> build_full_export(storage::Pool& pool, std::string_view company_id,
                                     std::span<const std::string_view> sealed_setting_keys);

}  // namespace mendavor::exports
