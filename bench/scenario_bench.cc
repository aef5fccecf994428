// A what-if scenario of a company with 100,000 bookings of three lines, beside a bare copy of the
// same rows in the same run: one INSERT ... SELECT per table into trigger-free twins of the fifteen
// tables (same columns, keys and indexes), in one transaction, nothing else. The scenario's time is
// the time its write transaction holds the database's write lock (begin to commit). The deletion
// of the scenario and the comparison of its totals with the parent are shown beside it. Target:
// the copy within 2 times the bare copy.
//
//   build/bench/scenario_bench [bookings=100000] [runs=3]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "companies/scenario_store.h"
#include "core/log.h"
#include "storage/pool.h"
#include "storage/scenario_tables.h"
#include "storage/sql_identifiers.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Every name of the fifteen tables in `sql` with "bare_" in front, so that the twins refer to
// each other as the originals do.
std::string renamed(std::string sql) {
  for (std::string_view table : storage::SCENARIO_TABLES) {
    sql = std::regex_replace(sql, std::regex(fmt::format("\\b{}\\b", table)), fmt::format("bare_{}", table));
  }
  return sql;
}

// The twins: each table's own CREATE statement and those of its indexes, renamed; no triggers.
bool create_twins(storage::Pool& pool) {
  for (std::string_view table : storage::SCENARIO_TABLES) {
    auto rows = pool.fetch_all(
        "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('table', 'index') AND sql IS NOT NULL "
        "ORDER BY type = 'index'",
        {table});
    if (!rows) return false;
    for (const auto& row : *rows) {
      std::string sql = renamed(*row.lenient_text("sql"));
      sql = std::regex_replace(sql, std::regex("INDEX (IF NOT EXISTS )?(\\w+)"), "INDEX $1bare_$2");
      if (!pool.execute_batch(sql)) return false;
    }
  }
  return true;
}

// The bare copy's statements: the table's columns, company_id bound; built before the clock starts.
std::vector<std::string> bare_statements(storage::Pool& pool) {
  std::vector<std::string> statements;
  for (std::string_view table : storage::SCENARIO_TABLES) {
    auto rows = pool.fetch_all("SELECT name FROM pragma_table_info(?1)", {table});
    std::vector<std::string> columns;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) columns.push_back(*row.lenient_text("name"));
    auto quoted = storage::quote_sql_identifiers(columns);
    std::string list, select;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      list += (i ? ", " : "") + quoted[i];
      select += (i ? ", " : "") + (columns[i] == "company_id" ? std::string("?1") : quoted[i]);
    }
    statements.push_back(
        fmt::format("INSERT INTO \"bare_{0}\" ({1}) SELECT {2} FROM \"{0}\" WHERE company_id = "
                    "'default'",
                    table, list, select));
  }
  return statements;
}

double bare_ms(storage::Pool& pool, const std::vector<std::string>& statements) {
  auto started = Clock::now();
  auto tx = pool.begin_immediate();
  if (!tx) return -1;
  for (const std::string& sql : statements) {
    if (!tx->execute(sql, {"bare"})) return -1;
  }
  if (!tx->commit()) return -1;
  return ms_since(started);
}

bool empty_twins(storage::Pool& pool) {
  auto tx = pool.begin_immediate();
  if (!tx || !tx->execute("PRAGMA defer_foreign_keys = ON")) return false;
  for (std::string_view table : storage::SCENARIO_TABLES) {
    if (!tx->execute(fmt::format("DELETE FROM \"bare_{}\"", table))) return false;
  }
  return static_cast<bool>(tx->commit());
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-scenario-copy-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_sales_books(books->pool(), bookings)) return 1;
  storage::Pool& pool = books->pool();
  if (!add_vat_lines(pool) || !create_twins(pool)) {
    return 1;
  }
  const auto statements = bare_statements(pool);
  const auto lines = pool.fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'default'");
  std::printf("== company default: %d bookings, %lld lines, 1,000 relations\n", bookings,
              static_cast<long long>(lines.value_or(0)));

  std::vector<double> bare, copy, removal, compare;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache and is not counted
    double b = bare_ms(pool, statements);
    if (b < 0 || !empty_twins(pool)) return 1;

    companies::NewScenario scenario{
        .id = fmt::format("default__scn_bench_{}", run),
        .name = "Mijn Administratie — Bench",
        .parent_id = "default",
        .label = "Bench",
        .note = std::nullopt,
        .created_at = "2026-03-05T14:07:09+00:00",
        .created_by = std::nullopt,
    };
    auto started = Clock::now();
    auto copied = companies::create_scenario_company(pool, scenario);
    double c = ms_since(started);
    if (!copied) {
      std::fprintf(stderr, "copy: %s\n", copied.error().message().c_str());
      return 1;
    }

    started = Clock::now();
    auto totals = companies::compute_scenario_totals(pool, scenario.id, scenario.name);
    double t = ms_since(started);
    if (!totals) return 1;

    started = Clock::now();
    auto removed = companies::delete_scenario_company(pool, scenario.id, "default", "user=None");
    double d = ms_since(started);
    if (!removed) {
      std::fprintf(stderr, "delete: %s\n", removed.error().message().c_str());
      return 1;
    }
    if (run == 0) continue;
    bare.push_back(b);
    copy.push_back(c);
    compare.push_back(t);
    removal.push_back(d);
  }
  const double bare_median = median(bare);
  std::printf("%-56s %8.1f ms (median of %d)\n", "bare INSERT ... SELECT of the 15 tables into twins", bare_median,
              runs);
  std::printf("%-56s %8.1f ms   ratio %5.2f (target <= 2.00)\n", "scenario copy (write transaction held)", median(copy),
              median(copy) / bare_median);
  std::printf("%-56s %8.1f ms   ratio %5.2f\n", "scenario deletion (write transaction held)", median(removal),
              median(removal) / bare_median);
  std::printf("%-56s %8.1f ms\n", "totals of the scenario (one side of the comparison)", median(compare));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
