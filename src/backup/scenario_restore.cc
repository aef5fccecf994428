// Restore as scenario: attach a private copy of the backup and copy one company inside SQLite.
#include "backup/scenario_restore.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "backup/backup_files.h"
#include "backup/restore_image.h"
#include "core/clock.h"
#include "storage/company_rows.h"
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

std::vector<std::string> column_names(storage::Lease& lease, std::string_view schema, std::string_view table) {
  auto rows = lease.fetch_all("SELECT name FROM pragma_table_info(?1, ?2)", {table, schema});
  std::vector<std::string> names;
  if (!rows) return names;
  for (const storage::Row& row : *rows) {
    if (auto name = row.lenient_text("name")) names.push_back(std::move(*name));
  }
  return names;
}

// The attached copy and its transaction, undone on every way out: ROLLBACK unless committed, then
// DETACH, so the connection goes back to the pool as it came.
class AttachedBackup {
 public:
  explicit AttachedBackup(storage::Lease& lease) : lease_(lease) {}
  AttachedBackup(const AttachedBackup&) = delete;
  AttachedBackup& operator=(const AttachedBackup&) = delete;
  ~AttachedBackup() {
    if (in_transaction_) (void)lease_.execute_batch("ROLLBACK");
    if (attached_) (void)lease_.execute_batch("DETACH DATABASE bak");
  }

  Result<void> attach(const std::filesystem::path& copy) {
    // The path is bound, not spliced into the statement.
    auto done = lease_.execute("ATTACH DATABASE ?1 AS bak", {copy.string()});
    if (!done) return fail(DomainError::storage("attach backup: " + done.error().text()));
    attached_ = true;
    return {};
  }
  Result<void> begin() {
    // IMMEDIATE: the write lock from the start, so the copy cannot fail half-way on a lock upgrade.
    auto done = lease_.execute_batch("BEGIN IMMEDIATE");
    if (!done) return fail(DomainError::storage("begin: " + done.error().text()));
    in_transaction_ = true;
    return {};
  }
  Result<void> commit() {
    auto done = lease_.execute_batch("COMMIT");
    if (!done) return fail(DomainError::storage("commit: " + done.error().text()));
    in_transaction_ = false;
    return {};
  }

 private:
  storage::Lease& lease_;
  bool attached_ = false;
  bool in_transaction_ = false;
};

}  // namespace

Result<std::int64_t> copy_table_from_backup(storage::Lease& lease, std::string_view table, std::string_view new_company,
                                            std::string_view source_company) {
  const std::vector<std::string> live = column_names(lease, "main", table);
  if (std::ranges::find(live, "company_id") == live.end()) return 0;
  auto kind = TRY(lease.fetch_optional("SELECT type FROM bak.sqlite_master WHERE name = ?1", {table}));
  if (!kind || kind->lenient_text("type") != "table") return 0;
  const std::vector<std::string> in_backup = column_names(lease, "bak", table);
  const std::set<std::string> backup_set(in_backup.begin(), in_backup.end());
  std::vector<std::string> kept;
  for (const std::string& column : live) {
    if (backup_set.contains(column)) kept.push_back(column);
  }
  if (std::ranges::find(kept, "company_id") == kept.end()) return 0;

  const std::vector<std::string> quoted = storage::quote_sql_identifiers(kept);
  std::vector<std::string> selected = quoted;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == "company_id") selected[i] = "?1";
  }
  const std::string name = storage::quote_sql_identifiers(std::vector<std::string>{std::string(table)}).front();
  const std::string sql = fmt::format("INSERT INTO main.{0} ({1}) SELECT {2} FROM bak.{0} WHERE company_id = ?2", name,
                                      joined(quoted), joined(selected));
  return lease.execute(sql, {new_company, source_company});
}

namespace {

// The copy of the backup's company into a new scenario, on one connection with the backup attached.
Result<ScenarioRestored> copy_backup_into_scenario(storage::Pool& pool, std::span<const std::uint8_t> image,
                                                   std::string_view source_company, std::string_view filename) {
  auto folder = TRY(PrivateTempDir::create());
  auto copy = TRY(folder.write_copy("restore_scn", image));
  auto lease = pool.acquire();
  if (!lease) return fail(DomainError::storage("acquire: " + lease.error().text()));
  AttachedBackup backup(*lease);
  TRY(backup.attach(copy));

  auto found = lease->fetch_optional("SELECT name FROM bak.companies WHERE id = ?1 LIMIT 1", {source_company});
  if (!found) return fail(DomainError::storage("backup companies: " + found.error().text()));
  if (!*found) {
    return fail(
        DomainError::validation("error.backup.source_company_not_in_backup|company=" + std::string(source_company)));
  }
  const std::string backup_name = (*found)->lenient_text("name").value_or("");
  auto live = lease->fetch_optional("SELECT id FROM companies WHERE id = ?1 LIMIT 1", {source_company});
  if (!live || !*live) {
    auto made =
        lease->execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?2)", {source_company, backup_name});
    if (!made) return fail(DomainError::storage("ensure parent: " + made.error().text()));
  }

  ScenarioRestored restored;
  const clock::TimePoint now = clock::now();
  restored.label = fmt::format("Backup {}", filename);
  const std::string name = fmt::format("{} — {}", backup_name, restored.label);
  const std::string note = fmt::format("Geïmporteerd uit backup-bestand {}", filename);

  TRY(backup.begin());
  // Under the write lock: a second restore of the company within the same second takes "_2".
  restored.scenario_id = TRY(storage::free_company_id(
      *lease, fmt::format("{}__bak_{}", source_company, format_time(now, "%Y%m%d_%H%M%S", true))));
  auto inserted = lease->execute(
      "INSERT INTO companies (id, name, parent_company_id, is_scenario, scenario_label, scenario_note, "
      "scenario_created_at, scenario_created_by) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7)",
      {restored.scenario_id, name, source_company, restored.label, note, clock::to_rfc3339(clock::now()), ""});
  if (!inserted) return fail(DomainError::storage("scenario-company: " + inserted.error().text()));
  for (std::string_view table : kScenarioTables) {
    auto rows = copy_table_from_backup(*lease, table, restored.scenario_id, source_company);
    if (!rows) return fail(DomainError::storage(fmt::format("copy '{}': {}", table, rows.error().text())));
    restored.rows_copied.emplace_back(table, *rows);
  }
  TRY(backup.commit());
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
