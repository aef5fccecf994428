// Restore as scenario of a backup holding 100,000 bookings of two lines (company `default`),
// beside a bare copy of the same fifteen tables in the same run: the backup attached on one
// connection and one INSERT ... SELECT per table inside one transaction, nothing else. The
// restore is measured twice: the copy alone, and with the validation of the image that the route
// runs first (its integrity check reads the whole backup). Target: within 1.5 times the bare copy.
//
//   build/bench/scenario_restore_bench [bookings=100000] [runs=5]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backup/restore_image.h"
#include "backup/scenario_restore.h"
#include "core/clock.h"
#include "core/log.h"
#include "storage/pool.h"
#include "storage/sql_identifiers.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The copied company's rows and its row, removed again so that every run starts from the same books.
bool remove_company(storage::Pool& pool, const std::string& id) {
  auto tx = pool.begin_immediate();
  if (!tx) return false;
  for (std::string_view table : backup::kScenarioTables) {
    if (!tx->execute(fmt::format("DELETE FROM \"{}\" WHERE company_id = ?1", table), {id})) return false;
  }
  return tx->execute("DELETE FROM companies WHERE id = ?1", {id}) && tx->commit();
}

// The statements of the bare copy: the live table's columns that the backup also has, company_id
// bound; built before the clock starts.
std::vector<std::string> bare_statements(storage::Pool& pool) {
  std::vector<std::string> statements;
  for (std::string_view table : backup::kScenarioTables) {
    auto rows = pool.fetch_all("SELECT name FROM pragma_table_info(?1)", {table});
    std::vector<std::string> columns;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) columns.push_back(*row.lenient_text("name"));
    if (std::ranges::find(columns, "company_id") == columns.end()) continue;
    auto quoted = storage::quote_sql_identifiers(columns);
    std::string list, select;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      list += (i ? ", " : "") + quoted[i];
      select += (i ? ", " : "") + (columns[i] == "company_id" ? std::string("?1") : quoted[i]);
    }
    statements.push_back(
        fmt::format("INSERT INTO main.\"{0}\" ({1}) SELECT {2} FROM bak.\"{0}\" WHERE company_id = "
                    "'default'",
                    table, list, select));
  }
  return statements;
}

double bare_ms(storage::Pool& pool, const std::filesystem::path& backup, const std::vector<std::string>& statements,
               const std::string& id) {
  auto started = Clock::now();
  auto lease = pool.acquire();
  if (!lease || !lease->execute("ATTACH DATABASE ?1 AS bak", {backup.string()})) return -1;
  bool ok = lease->execute_batch("BEGIN IMMEDIATE") &&
            lease->execute("INSERT INTO companies (id, name, is_scenario) VALUES (?1, 'bare', 1)", {id});
  for (const std::string& sql : statements) ok = ok && lease->execute(sql, {id});
  ok = ok && lease->execute_batch("COMMIT");
  (void)lease->execute_batch("DETACH DATABASE bak");
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-scenario-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_sales_books(books->pool(), bookings)) return 1;
  storage::Pool& pool = books->pool();
  const std::filesystem::path backup = dir / "backup.db";
  if (!pool.execute("VACUUM INTO ?1", {backup.string()})) return 1;
  const std::vector<std::uint8_t> image = read_bytes(backup);
  const secrets::MasterKey key{};
  const auto statements = bare_statements(pool);
  std::printf("== a backup of %d bookings of two lines, 1,000 relations (%zu bytes)\n", bookings, image.size());

  std::vector<double> bare, copy, route;
  auto at = clock::now();
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache and is not counted
    std::string bare_id = fmt::format("bare_{}", run);
    double b = bare_ms(pool, backup, statements, bare_id);
    if (b < 0 || !remove_company(pool, bare_id)) return 1;

    at += std::chrono::seconds(1);
    clock::set_for_testing(at);
    auto started = Clock::now();
    auto restored = backup::restore_backup_as_scenario(pool, image, "default", "mendavor_bench.db");
    double c = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!restored || !remove_company(pool, restored->scenario_id)) return 1;

    at += std::chrono::seconds(1);
    clock::set_for_testing(at);
    started = Clock::now();
    auto validated = backup::validate_backup_image(image, std::nullopt, pool, key);
    if (!validated) return 1;
    restored = backup::restore_backup_as_scenario(pool, *validated, "default", "mendavor_bench.db");
    double r = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!restored || !remove_company(pool, restored->scenario_id)) return 1;
    if (run == 0) continue;
    bare.push_back(b);
    copy.push_back(c);
    route.push_back(r);
  }
  const double bare_median = median(bare);
  std::printf("%-52s %8.1f ms (median of %d)\n", "bare ATTACH + INSERT ... SELECT of the 15 tables", bare_median, runs);
  std::printf("%-52s %8.1f ms   ratio %5.2f (target <= 1.50)\n", "restore as scenario (private copy, attach, copy)",
              median(copy), median(copy) / bare_median);
  std::printf("%-52s %8.1f ms   ratio %5.2f\n", "  with the image's validation (integrity check)", median(route),
              median(route) / bare_median);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
