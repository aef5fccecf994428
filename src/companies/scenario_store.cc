// The scenario statements: each table copied or emptied by one statement inside SQLite, so that no
// row passes through the server and the statement count does not grow with the books.
#include "companies/scenario_store.h"

#include <algorithm>
#include <ctime>
#include <ranges>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "companies/company_store.h"
#include "core/amounts.h"
#include "core/log.h"
#include "core/validation.h"
#include "reports/year_totals.h"
#include "storage/audit_log.h"
#include "storage/company_batches.h"
#include "storage/company_rows.h"
#include "storage/connection.h"
#include "storage/period_totals.h"
#include "storage/scenario_tables.h"
#include "storage/sql_identifiers.h"
#include "storage/statistics.h"

namespace mendavor::companies {
namespace {

using storage::Row;

constexpr std::string_view kCompanyIdColumn = "company_id";

bool is_scenario_table(std::string_view table) {
  return std::ranges::find(storage::SCENARIO_TABLES, table) != storage::SCENARIO_TABLES.end();
}

std::string quoted_name(std::string_view name) {
  const std::string names[] = {std::string(name)};
  return storage::quote_sql_identifiers(names).front();
}

// The `name` of each row of PRAGMA table_info, in column order.
std::vector<std::string> table_column_names(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const Row& row : rows) names.push_back(row.lenient_text("name").value_or(""));
  return names;
}

// label='Investering 2027' tables=["settings:3", "ledger_accounts:12", ...]
std::string creation_details(const NewScenario& scenario, const RowsCopied& copied) {
  std::string tables;
  for (const auto& [table, rows] : copied) {
    if (!tables.empty()) tables += ", ";
    tables += fmt::format("\"{}:{}\"", table, rows);
  }
  return fmt::format("label='{}' tables=[{}]", scenario.label, tables);
}

// The ORDER BY of a table's primary key (from its PRAGMA table_info rows), else of its rowid.
std::string primary_key_order(const std::vector<Row>& info) {
  std::vector<std::pair<std::int64_t, std::string>> keyed;
  for (const Row& row : info) {
    const std::int64_t pk = row.lenient_int64("pk").value_or(0);
    if (pk > 0) keyed.emplace_back(pk, row.lenient_text("name").value_or(""));
  }
  if (keyed.empty()) return "rowid";
  std::ranges::sort(keyed);
  std::vector<std::string> names;
  for (auto& [pk, column] : keyed) names.push_back(std::move(column));
  return fmt::format("{}", fmt::join(storage::quote_sql_identifiers(names), ", "));
}

// The scenario's rows of one table, inside the deletion's transaction.
Result<void> empty_table(storage::DbTransaction& tx, std::string_view table, std::string_view scenario_id) {
  auto deleted = tx.execute(fmt::format("DELETE FROM {} WHERE company_id = ?1", quoted_name(table)), {scenario_id});
  if (!deleted) return fail(DomainError::storage(fmt::format("cleanup {}: {}", table, deleted.error().text())));
  return {};
}

}  // namespace

std::string scenario_timestamp_text(clock::TimePoint time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  return fmt::format("{:%Y%m%d_%H%M%S}", fmt::gmtime(static_cast<std::time_t>(seconds)));
}

std::string cleaned_detail(std::string_view text) {
  std::string cleaned(text);
  std::ranges::replace(cleaned, '|', ';');
  std::ranges::replace(cleaned, '&', '+');
  return cleaned;
}

// ---------------------------------------------------------------- creation

Result<std::optional<ParentCompany>> read_parent(storage::Pool& pool, std::string_view parent_id) {
  auto row = TRY(
      pool.fetch_optional("SELECT name, is_scenario FROM companies WHERE id = ?1 AND unfinished IS NULL", {parent_id}));
  if (!row) return std::nullopt;
  return ParentCompany{row->lenient_text("name").value_or(""), row->lenient_int64("is_scenario").value_or(0) != 0};
}

namespace {

template <class Db>
Result<void> refuse_past_cap(Db& db, std::string_view parent_id) {
  // Those under way count too: a cap that a burst of copies could pass would hold nothing.
  const std::int64_t held =
      TRY(db.fetch_int("SELECT COUNT(*) FROM companies WHERE parent_company_id = ?1 AND is_scenario = 1", {parent_id}));
  if (held < kMostScenariosPerCompany) return {};
  return fail(
      DomainError::conflict(fmt::format("error.scenario.limit_reached|most={}", kMostScenariosPerCompany),
                            fmt::format("A company holds at most {} scenarios; delete one before making another.",
                                        kMostScenariosPerCompany)));
}

// The scenario's company row, marked unfinished, in the first batch.
Result<void> insert_scenario_row(storage::DbTransaction& tx, const NewScenario& scenario) {
  auto inserted = tx.execute(
      "INSERT INTO companies (id, name, tax_registration_country, tax_ident, street, city, postal_code, country, "
      "parent_company_id, is_scenario, scenario_label, scenario_note, scenario_created_at, scenario_created_by, "
      "unfinished) "
      "SELECT ?1, ?2, tax_registration_country, tax_ident, street, city, postal_code, country, ?3, 1, ?4, ?5, ?6, ?7, "
      "?8 FROM companies WHERE id = ?3 AND unfinished IS NULL",
      {scenario.id, scenario.name, scenario.parent_id, scenario.label, scenario.note, scenario.created_at,
       scenario.created_by, storage::to_string(storage::UnfinishedWork::scenario_copy)});
  if (!inserted) {
    return fail(DomainError::validation("error.scenario.company_insert_failed|detail=" +
                                        cleaned_detail(inserted.error().text())));
  }
  if (*inserted != 1) return fail(DomainError::validation("error.scenario.company_insert_no_rows"));
  return {};
}

// A read transaction on its own connection: the one picture of the parent that every batch of
// the copy reads, whatever its writers commit meanwhile.
Result<storage::Lease> parent_picture(storage::Pool& pool) {
  auto lease = TRY(pool.acquire());
  TRY(lease.execute_batch("BEGIN"));
  // The picture is taken at the first read.
  TRY(lease.fetch_int("SELECT COUNT(*) FROM companies"));
  return lease;
}

// The scenario's id and company row, marked unfinished, committed on their own.
Result<void> claim_scenario_row(storage::Pool& pool, NewScenario& scenario) {
  auto tx = TRY(pool.begin_immediate());
  // Under the write lock, so that copies made at once cannot pass the cap together.
  TRY(refuse_past_cap(tx, scenario.parent_id));
  scenario.id = TRY(storage::free_company_id(tx, scenario.id));
  TRY(insert_scenario_row(tx, scenario));
  return tx.commit();
}

// The copy of the parent's rows in batches, the company hidden until the last one commits with
// the audit entry.
Result<RowsCopied> copy_parent_into_scenario(storage::Pool& pool, const NewScenario& scenario,
                                             storage::Lease& picture) {
  auto writes = TRY(storage::BatchedWrites::begin(pool, scenario.id, storage::LineTotals::folded));
  RowsCopied copied;
  for (std::string_view table : storage::SCENARIO_TABLES) {
    copied.emplace_back(table, TRY(copy_tenant_table(picture, writes, table, scenario.parent_id, scenario.id)));
  }
  insert_audit_log(writes.db(), scenario.parent_id, "scenario_create", "company", scenario.id,
                   creation_details(scenario, copied));
  TRY(storage::mark_finished(writes.db(), scenario.id));
  TRY(writes.commit());
  return copied;
}

}  // namespace

Result<RowsCopied> create_scenario_company(storage::Pool& pool, NewScenario& scenario) {
  Result<RowsCopied> copied = fail(DomainError::internal("the scenario copy did not run"));
  {
    // The picture is taken before the scenario's row exists; its read ends with its lease.
    auto picture = TRY(parent_picture(pool));
    TRY(claim_scenario_row(pool, scenario));
    copied = copy_parent_into_scenario(pool, scenario, picture);
  }
  if (!copied) {
    // The batches that committed are deleted again; what a failure of that leaves stays hidden
    // and the next start deletes it.
    auto tables = storage::company_tables_in_delete_order(pool, {});
    auto deleted = tables ? storage::delete_company_in_batches(pool, scenario.id, *tables) : fail(tables.error());
    if (!deleted)
      log::warn("The failed copy {} stays hidden until the next start: {}", scenario.id, deleted.error().text());
    return copied;
  }
  // The copy doubles the parent's rows in every scenario table.
  storage::refresh_statistics(pool, storage::SCENARIO_TABLES);
  return copied;
}

Result<std::int64_t> copy_tenant_table(storage::Lease& picture, storage::BatchedWrites& into, std::string_view table,
                                       std::string_view parent_id, std::string_view scenario_id) {
  // Only the listed names ever reach the SQL text.
  if (!is_scenario_table(table)) {
    return fail(DomainError::storage(fmt::format("copy_tenant_table: '{}' niet in scenario-whitelist", table)));
  }
  const std::string name = quoted_name(table);
  // The live column list: columns added by later schema scripts are copied as well.
  const std::vector<Row> info = TRY(picture.fetch_all(fmt::format("PRAGMA table_info({})", name)));
  const std::vector<std::string> columns = table_column_names(info);
  if (columns.empty()) return fail(DomainError::storage(fmt::format("table_info leeg voor '{}'", table)));
  const auto company = std::ranges::find(columns, kCompanyIdColumn);
  if (company == columns.end()) {
    return fail(DomainError::storage(fmt::format("'{}' heeft geen company_id-kolom", table)));
  }
  const std::vector<std::string> targets = storage::quote_sql_identifiers(columns);
  std::vector<std::string> selected = targets;
  selected[static_cast<std::size_t>(company - columns.begin())] = "?2";
  std::vector<std::string> places;
  for (std::size_t i = 1; i <= columns.size(); ++i) places.push_back(fmt::format("?{}", i));
  // In key order: the batches fold the lines they wrote by their key.
  const std::string select = fmt::format("SELECT {1} FROM {0} WHERE company_id = ?1 ORDER BY {2}", name,
                                         fmt::join(selected, ", "), primary_key_order(info));
  const std::string insert =
      fmt::format("INSERT INTO {0} ({1}) VALUES ({2})", name, fmt::join(targets, ", "), fmt::join(places, ", "));
  auto rows = storage::copy_rows_in_batches(picture.connection(), select, {parent_id, scenario_id}, into, insert);
  // A full disk or a database busy past the time-out between two batches keeps its own answer.
  if (!rows && storage::storage_fault(rows.error()) != storage::StorageFault::other) return fail(rows.error());
  if (!rows) {
    return fail(DomainError::validation(
        fmt::format("error.scenario.copy_failed|table={}&detail={}", table, cleaned_detail(rows.error().text()))));
  }
  return *rows;
}

// ---------------------------------------------------------------- list

ScenarioSummary scenario_summary_from_row(const Row& row) {
  ScenarioSummary summary{
      .id = row.lenient_text("id").value_or(""),
      .name = row.lenient_text("name").value_or(""),
      .parent_company_id = row.lenient_text("parent_company_id"),
      .label = row.lenient_text("scenario_label"),
      .note = row.lenient_text("scenario_note"),
      .created_at = row.lenient_text("scenario_created_at"),
      .created_by = row.lenient_text("scenario_created_by"),
      .created_by_name = row.lenient_text("creator_display_name"),
  };
  if (!summary.created_by_name) summary.created_by_name = row.lenient_text("creator_username");
  if (!summary.created_by_name) summary.created_by_name = summary.created_by;
  return summary;
}

Result<std::vector<ScenarioSummary>> list_scenarios(storage::Pool& pool, std::string_view parent_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT c.id, c.name, c.parent_company_id, c.scenario_label, c.scenario_note, c.scenario_created_at, "
      "c.scenario_created_by, u.display_name AS creator_display_name, u.username AS creator_username "
      "FROM companies c LEFT JOIN users u ON u.id = c.scenario_created_by "
      "WHERE c.is_scenario = 1 AND c.parent_company_id = ?1 AND c.unfinished IS NULL "
      "ORDER BY c.scenario_created_at DESC NULLS LAST",
      {parent_id}));
  std::vector<ScenarioSummary> summaries;
  summaries.reserve(rows.size());
  for (const Row& row : rows) summaries.push_back(scenario_summary_from_row(row));
  return summaries;
}

// ---------------------------------------------------------------- deletion and comparison

Result<std::optional<ScenarioRow>> find_company_row(storage::Pool& pool, std::string_view id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT name, parent_company_id, is_scenario FROM companies WHERE id = ?1 AND unfinished IS NULL", {id}));
  if (!row) return std::nullopt;
  return ScenarioRow{row->lenient_text("name").value_or(""), row->lenient_text("parent_company_id"),
                     row->lenient_int64("is_scenario") == 1};
}

Result<void> delete_scenario_company(storage::Pool& pool, std::string_view scenario_id, std::string_view audit_company,
                                     std::string_view audit_details) {
  auto tx = TRY(pool.begin_immediate());
  // The rows go table by table; references between the scenario's own tables are consistent
  // again once all of them are gone.
  TRY(tx.execute("PRAGMA defer_foreign_keys = ON"));
  for (std::string_view table : std::views::reverse(storage::SCENARIO_TABLES)) {
    TRY(empty_table(tx, table, scenario_id));
  }
  // Whatever else was written under the scenario while it lived (tags, saved reports, time
  // entries, documents, recap marks ...) goes too, so that no row names a company that is gone.
  // The audit trail stays, with its kept counts: it records what happened.
  for (const std::string& table : TRY(company_tables(tx))) {
    if (table.starts_with("audit_log") || is_scenario_table(table)) continue;
    TRY(empty_table(tx, table, scenario_id));
  }
  TRY(tx.execute("DELETE FROM companies WHERE id = ?1 AND is_scenario = 1", {scenario_id}));
  insert_audit_log(tx, audit_company, "scenario_delete", "company", scenario_id, audit_details);
  TRY(tx.commit());
  return {};
}

Result<CompareTotals> compute_scenario_totals(storage::Pool& pool, std::string_view company_id, std::string_view name) {
  CompareTotals totals{.company_id = std::string(company_id), .name = std::string(name)};

  std::vector<SideAmount> profit_and_loss;
  TRY(pool.visit_rows(
      "SELECT visit_rows(tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) FROM transaction_lines tl "
      "JOIN ledger_accounts la ON tl.company_id = la.company_id AND tl.account_id = la.id "
      "WHERE tl.company_id = ?1 AND la.account_type = 'ProfitLoss'",
      {company_id}, [&](const storage::RowView& row) {
        profit_and_loss.emplace_back(row.text(0).value_or(""), row.text(1).value_or(""));
        return true;
      }));
  const DebitCreditTotals sides = sum_debit_credit_amounts(profit_and_loss);
  totals.net_result = TRY(reports::subtract_exactly(sides.credit, sides.debit));

  std::vector<AccountSideAmount> balance_sheet;
  TRY(pool.visit_rows(
      "SELECT visit_rows(tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
      "FROM transaction_lines tl JOIN ledger_accounts la ON tl.company_id = la.company_id AND tl.account_id = la.id "
      "WHERE tl.company_id = ?1 AND la.account_type = 'Balance'",
      {company_id}, [&](const storage::RowView& row) {
        balance_sheet.push_back({std::string(row.text(0).value_or("")), std::string(row.text(1).value_or("")),
                                 std::string(row.text(2).value_or(""))});
        return true;
      }));
  for (const auto& [account, balance] : sum_signed_amounts_by_account(balance_sheet)) {
    if (balance.is_zero()) continue;
    if (balance.is_negative()) {
      TRY(reports::add_exactly(totals.total_liabilities, balance.abs()));
    } else {
      TRY(reports::add_exactly(totals.total_assets, balance));
    }
  }

  totals.transaction_count =
      pool.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = ?1", {company_id}).value_or(0);
  return totals;
}

Result<void> refuse_past_scenario_cap(storage::Pool& pool, std::string_view parent_id) {
  return refuse_past_cap(pool, parent_id);
}

Result<CreatedScenario> create_scenario(storage::Pool& pool, const ScenarioRequest& request) {
  const std::string label(trim_white_space(request.label));
  if (label.empty()) return fail(DomainError::validation("error.scenario.empty_label"));
  auto parent = TRY(read_parent(pool, request.parent_id));
  if (!parent) return fail(DomainError::not_found("Company", request.parent_id));
  if (parent->is_scenario) return fail(DomainError::validation("error.scenario.parent_is_scenario"));
  CreatedScenario created{
      .scenario = {.id = fmt::format("{}__scn_{}", request.parent_id, scenario_timestamp_text(clock::now())),
                   .name = fmt::format("{} — {}", parent->name, label),
                   .parent_id = request.parent_id,
                   .label = label,
                   .note = request.note,
                   .created_at = clock::now_rfc3339(),
                   .created_by = request.created_by},
      .copied = {}};
  created.copied = TRY(create_scenario_company(pool, created.scenario));
  return created;
}

Result<ScenarioRow> find_scenario(storage::Pool& pool, std::string_view id) {
  auto company = TRY(find_company_row(pool, id));
  if (!company) return fail(DomainError::not_found("Scenario", std::string(id)));
  if (!company->is_scenario) return fail(DomainError::validation("error.scenario.not_a_scenario"));
  return std::move(*company);
}

Result<ScenarioComparison> compare_with_parent(storage::Pool& pool, std::string_view id, const ScenarioRow& scenario) {
  const std::string& parent = *scenario.parent_id;
  const std::string parent_name = TRY(storage::company_name_or_id(pool, parent));
  return ScenarioComparison{.parent = TRY(compute_scenario_totals(pool, parent, parent_name)),
                            .scenario = TRY(compute_scenario_totals(pool, id, scenario.name))};
}

}  // namespace mendavor::companies
