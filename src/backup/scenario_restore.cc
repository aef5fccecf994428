// Restore as scenario: a private copy of the backup read on its own connection, one company
// copied out of it in batches.
#include "backup/scenario_restore.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "backup/backup_files.h"
#include "backup/restore_image.h"
#include "core/clock.h"
#include "storage/company_batches.h"
#include "storage/company_rows.h"
#include "storage/connection.h"
#include "storage/pool.h"
#include "storage/sql_identifiers.h"
#include "storage/statistics.h"

namespace mendavor::backup {
namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

template <class Db>
std::vector<std::string> column_names(Db& db, std::string_view table) {
  auto rows = db.fetch_all("SELECT name FROM pragma_table_info(?1, 'main')", {table});
  std::vector<std::string> names;
  if (!rows) return names;
  for (const storage::Row& row : *rows) {
    if (auto name = row.lenient_text("name")) names.push_back(std::move(*name));
  }
  return names;
}

// The primary key's columns of the backup's table, for the order the rows are read in (the lines
// must come in key order, which the batches fold by); the rowid when it has none.
std::string key_order(storage::Connection& backup, std::string_view table) {
  auto rows = backup.fetch_all("SELECT name FROM pragma_table_info(?1, 'main') WHERE pk > 0 ORDER BY pk", {table});
  std::vector<std::string> names;
  if (rows) {
    for (const storage::Row& row : *rows) {
      if (auto name = row.lenient_text("name")) names.push_back(std::move(*name));
    }
  }
  if (names.empty()) return "rowid";
  return joined(storage::quote_sql_identifiers(names));
}

}  // namespace

Result<std::int64_t> copy_table_from_backup(storage::Connection& backup, storage::BatchedWrites& into,
                                            std::string_view table, std::string_view new_company,
                                            std::string_view source_company) {
  const std::vector<std::string> live = column_names(into.db(), table);
  if (std::ranges::find(live, "company_id") == live.end()) return 0;
  auto kind = TRY(backup.fetch_optional("SELECT type FROM sqlite_master WHERE name = ?1", {table}));
  if (!kind || kind->lenient_text("type") != "table") return 0;
  const std::vector<std::string> in_backup = column_names(backup, table);
  const std::set<std::string> backup_set(in_backup.begin(), in_backup.end());
  std::vector<std::string> kept;
  for (const std::string& column : live) {
    if (backup_set.contains(column)) kept.push_back(column);
  }
  if (std::ranges::find(kept, "company_id") == kept.end()) return 0;

  const std::vector<std::string> quoted = storage::quote_sql_identifiers(kept);
  std::vector<std::string> selected = quoted;
  std::vector<std::string> places;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == "company_id") selected[i] = "?1";
    places.push_back(fmt::format("?{}", i + 1));
  }
  const std::string name = storage::quote_sql_identifiers(std::vector<std::string>{std::string(table)}).front();
  const std::string select = fmt::format("SELECT {1} FROM main.{0} WHERE company_id = ?2 ORDER BY {2}", name,
                                         joined(selected), key_order(backup, table));
  const std::string insert =
      fmt::format("INSERT INTO main.{0} ({1}) VALUES ({2})", name, joined(quoted), joined(places));
  return storage::copy_rows_in_batches(backup, select, {new_company, source_company}, into, insert);
}

namespace {

// The scenario's id and company row, marked unfinished, committed on their own; the parent first
// when the live database lacks it (it stays even when the copy fails).
Result<void> claim_scenario_row(storage::Pool& pool, ScenarioRestored& restored, std::string_view source_company,
                                std::string_view backup_name, std::string_view filename) {
  auto tx = pool.begin_immediate();
  if (!tx) return fail(DomainError::storage("begin: " + tx.error().text()));
  auto live = tx->fetch_optional("SELECT id FROM companies WHERE id = ?1 LIMIT 1", {source_company});
  if (!live || !*live) {
    auto made =
        tx->execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?2)", {source_company, backup_name});
    if (!made) return fail(DomainError::storage("ensure parent: " + made.error().text()));
  }
  const std::string name = fmt::format("{} — {}", backup_name, restored.label);
  const std::string note = fmt::format("Geïmporteerd uit backup-bestand {}", filename);
  // Under the write lock: a second restore of the company within the same second takes "_2".
  restored.scenario_id = TRY(storage::free_company_id(
      *tx, fmt::format("{}__bak_{}", source_company, format_time(clock::now(), "%Y%m%d_%H%M%S", true))));
  auto inserted = tx->execute(
      "INSERT INTO companies (id, name, parent_company_id, is_scenario, scenario_label, scenario_note, "
      "scenario_created_at, scenario_created_by, unfinished) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8)",
      {restored.scenario_id, name, source_company, restored.label, note, clock::to_rfc3339(clock::now()), "",
       storage::to_string(storage::UnfinishedWork::scenario_restore)});
  if (!inserted) return fail(DomainError::storage("scenario-company: " + inserted.error().text()));
  auto committed = tx->commit();
  if (!committed) return fail(DomainError::storage("commit: " + committed.error().text()));
  return {};
}

// The backup's rows of the company, table by table, in batches; the scenario shown once the last
// one commits.
Result<void> copy_rows_into_scenario(storage::Pool& pool, storage::Connection& backup, ScenarioRestored& restored,
                                     std::string_view source_company) {
  auto writes = storage::BatchedWrites::begin(pool, restored.scenario_id, storage::LineTotals::folded);
  if (!writes) return fail(DomainError::storage("begin: " + writes.error().text()));
  for (std::string_view table : kScenarioTables) {
    auto rows = copy_table_from_backup(backup, *writes, table, restored.scenario_id, source_company);
    if (!rows) return fail(DomainError::storage(fmt::format("copy '{}': {}", table, rows.error().text())));
    restored.rows_copied.emplace_back(table, *rows);
  }
  TRY(storage::mark_finished(writes->db(), restored.scenario_id));
  auto committed = writes->commit();
  if (!committed) return fail(DomainError::storage("commit: " + committed.error().text()));
  return {};
}

// The copy of the backup's company into a new scenario: the image written to a private folder and
// read on a connection of its own, the rows written on one of the pool's.
Result<ScenarioRestored> copy_backup_into_scenario(storage::Pool& pool, std::span<const std::uint8_t> image,
                                                   std::string_view source_company, std::string_view filename) {
  auto folder = TRY(PrivateTempDir::create());
  auto copy = TRY(folder.write_copy("restore_scn", image));
  auto opened = storage::Connection::open({.path = copy.string()});
  if (!opened) return fail(DomainError::storage("open backup: " + opened.error().text()));
  storage::Connection& backup = **opened;

  auto found = backup.fetch_optional("SELECT name FROM companies WHERE id = ?1 LIMIT 1", {source_company});
  if (!found) return fail(DomainError::storage("backup companies: " + found.error().text()));
  if (!*found) {
    return fail(
        DomainError::validation("error.backup.source_company_not_in_backup|company=" + std::string(source_company)));
  }
  const std::string backup_name = (*found)->lenient_text("name").value_or("");

  ScenarioRestored restored;
  restored.label = fmt::format("Backup {}", filename);
  TRY(claim_scenario_row(pool, restored, source_company, backup_name, filename));
  if (auto copied = copy_rows_into_scenario(pool, backup, restored, source_company); !copied) {
    // The batches that committed are deleted again; what a failure of that leaves stays hidden
    // and the next start deletes it.
    if (auto tables = storage::company_tables_in_delete_order(pool, {})) {
      (void)storage::delete_company_in_batches(pool, restored.scenario_id, *tables);
    }
    return fail(std::move(copied).error());
  }
  return restored;
}

}  // namespace

Result<ScenarioRestored> restore_backup_as_scenario(storage::Pool& pool, std::span<const std::uint8_t> image,
                                                    std::string_view source_company, std::string_view filename) {
  ScenarioRestored restored = TRY(copy_backup_into_scenario(pool, image, source_company, filename));
  storage::refresh_statistics(pool, kScenarioTables);  // a whole company's rows came in at once
  return restored;
}

}  // namespace mendavor::backup
