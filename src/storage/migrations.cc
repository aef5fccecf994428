#include "storage/migrations.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "core/log.h"
#include "storage/pool.h"
#include "storage/statistics.h"

namespace mendavor::storage {

namespace {

constexpr std::string_view kWhitespace = " \t\n\r\f\v";

std::string_view trim(std::string_view text) {
  auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool is_whole_analyze(std::string_view sql) {
  std::string upper = ascii_upper(sql);
  return upper == "ANALYZE;" || upper == "ANALYZE";
}

bool opens_block(std::string_view upper) {
  return upper == "BEGIN" || upper.ends_with(" BEGIN");
}

std::string error_text(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

// The single integer of a COUNT(*) query, or nothing when it cannot be read.
std::optional<std::int64_t> read_count(Pool& pool, const std::string& sql) {
  auto row = pool.fetch_optional(sql);
  if (!row || !*row || (*row)->size() == 0) return std::nullopt;
  if (const auto* value = std::get_if<std::int64_t>(&(*row)->at(0))) return *value;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> split_sql_statements(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  bool in_block = false;

  std::size_t position = 0;
  while (position < script.size()) {
    auto end = script.find('\n', position);
    std::string_view line =
        end == std::string_view::npos ? script.substr(position) : script.substr(position, end - position);
    position = end == std::string_view::npos ? script.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::string_view trimmed = trim(line);
    if (trimmed.size() >= 2 && trimmed.starts_with("--")) continue;

    current.append(line);
    current.push_back('\n');
    if (trimmed.empty()) continue;

    std::string upper = ascii_upper(trimmed);
    if (in_block) {
      // Only a line of its own closes the block: a body line ending in ';' keeps it open.
      if (upper == "END;") {
        statements.push_back(std::move(current));
        current.clear();
        in_block = false;
      }
    } else if (opens_block(upper)) {
      in_block = true;
    } else if (trimmed.ends_with(';')) {
      statements.push_back(std::move(current));
      current.clear();
    }
  }
  if (!trim(current).empty()) statements.push_back(std::move(current));
  return statements;
}

bool creates_retired_index(std::string_view sql) {
  static constexpr std::string_view kWords[] = {"CREATE", "INDEX", "IF", "NOT", "EXISTS"};
  std::string_view rest = trim(sql);
  auto next_word = [&rest] {
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(kWhitespace)));
    std::string_view word = rest.substr(0, rest.find_first_of(" \t\n\r\f\v("));
    rest.remove_prefix(word.size());
    return word;
  };
  for (std::string_view expected : kWords) {
    if (ascii_upper(next_word()) != expected) return false;
  }
  std::string_view name = next_word();
  return std::find(RETIRED_INDEXES.begin(), RETIRED_INDEXES.end(), name) != RETIRED_INDEXES.end();
}

bool is_expected_rerun_failure(std::string_view error_text) {
  return error_text.find("duplicate column name") != std::string_view::npos ||
         error_text.find("already exists") != std::string_view::npos ||
         error_text.find("no such column") != std::string_view::npos;
}

std::size_t MigrationRunReport::skipped_expected() const {
  return static_cast<std::size_t>(
      std::count_if(skipped.begin(), skipped.end(), [](const SkippedStatement& s) { return s.expected; }));
}

std::size_t MigrationRunReport::skipped_unexpected() const {
  return skipped.size() - skipped_expected();
}

MigrationRunReport run_migration_scripts(Pool& pool, std::span<const MigrationScript> scripts) {
  MigrationRunReport report;
  // One transaction around the whole run: a fresh database is hundreds of statements, and a
  // commit (with its sync) per statement made the first start take a second. A failing statement
  // rolls back only itself; when a failure ends the transaction (a full disk, say), the run
  // opens a new one and goes on.
  auto lease = pool.acquire();
  if (!lease) {
    log::warn("Migration statement skipped: {}", error_text(lease.error()));
    return report;
  }
  auto begin = [&] { (void)lease->execute_batch("BEGIN"); };
  begin();
  for (const MigrationScript& script : scripts) {
    for (const std::string& statement : split_sql_statements(script.sql)) {
      std::string_view sql = trim(statement);
      if (sql.empty()) continue;
      // A script's ANALYZE gathers the first statistics; once there are some, PRAGMA optimize
      // keeps them fresh (storage/statistics.h), so a start never reads the whole database.
      if (is_whole_analyze(sql) && has_statistics(lease->connection())) {
        ++report.executed;
        continue;
      }
      if (creates_retired_index(sql)) {
        ++report.executed;
        continue;
      }
      // execute_batch: no parameters, and DDL run once per start has no place in the
      // connection's statement cache.
      auto done = lease->execute_batch(sql);
      if (done) {
        ++report.executed;
        continue;
      }
      SkippedStatement skipped{script.number, error_text(done.error()), false};
      skipped.expected = is_expected_rerun_failure(skipped.error);
      // An up-to-date database fails the same ALTER statements at every start; anything else
      // (read-only file, full disk, a faulty script) must be visible at the default level.
      if (skipped.expected) {
        log::debug("Migration statement skipped: {}", skipped.error);
      } else {
        log::warn("Migration statement skipped: {}", skipped.error);
      }
      report.skipped.push_back(std::move(skipped));
      if (lease->connection().in_autocommit()) begin();
    }
  }
  if (auto committed = lease->execute_batch("COMMIT"); !committed) {
    log::warn("Migration statement skipped: {}", error_text(committed.error()));
  }
  return report;
}

std::vector<std::string_view> tables_missing_company_trigger(Pool& pool) {
  std::unordered_set<std::string> triggers;
  auto rows = pool.fetch_all("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%_company_fk'");
  if (rows) {
    for (const Row& row : *rows) {
      if (auto name = row.lenient_text("name")) triggers.insert(std::move(*name));
    }
  }
  std::vector<std::string_view> missing;
  for (std::string_view table : TENANT_TABLES) {
    if (!triggers.contains(fmt::format("trg_{}_company_fk", table))) missing.push_back(table);
  }
  return missing;
}

std::string orphan_count_sql(std::string_view table) {
  return fmt::format(
      "WITH RECURSIVE ids(id) AS (SELECT (SELECT MIN(company_id) FROM {0}) "
      "UNION ALL SELECT (SELECT MIN(company_id) FROM {0} WHERE company_id > ids.id) FROM ids WHERE ids.id IS NOT "
      "NULL) "
      "SELECT COUNT(*) FROM {0} WHERE company_id IN "
      "(SELECT id FROM ids WHERE id IS NOT NULL AND id NOT IN (SELECT id FROM companies))",
      table);
}

OrphanCounts count_company_orphans(Pool& pool) {
  OrphanCounts counts;
  for (std::string_view table : TENANT_TABLES) {
    auto count = read_count(pool, orphan_count_sql(table));
    if (count && *count > 0) {
      counts.tables.emplace_back(table, *count);
      counts.total += *count;
    }
  }
  auto audit = read_count(pool, orphan_count_sql("audit_log"));
  if (audit && *audit > 0) {
    counts.audit_log = *audit;
    counts.total += *audit;
  }
  return counts;
}

void migrate(Pool& pool) {
  run_migration_scripts(pool, migration_scripts());
  for (std::string_view table : tables_missing_company_trigger(pool)) {
    log::warn(
        "TENANT_TABLES integriteit: tabel '{}' heeft geen BEFORE INSERT-trigger. Voeg 'em toe in een nieuwe "
        "migratie of haal 'm uit TENANT_TABLES.",
        table);
  }
}

void check_company_integrity(Pool& pool) {
  OrphanCounts counts = count_company_orphans(pool);
  for (const auto& [table, count] : counts.tables) {
    log::warn("company_id integrity: {} orphan rows in table '{}' (company_id not in companies)", count, table);
  }
  if (counts.audit_log > 0) log::warn("company_id integrity: {} orphan rows in audit_log", counts.audit_log);
  if (counts.total != 0) {
    log::warn("Found {} rows with a company_id that no longer matches any company. Review the warnings above.",
              counts.total);
  }
}

}  // namespace mendavor::storage
