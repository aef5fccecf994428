// A custom report over 1,000,000 booking lines: account rows, twelve month columns and exact
// decimal cells, beside a bare SQLite grouped scan of the same lines in the same run.
//
// The books: 333,334 posted bookings of three lines in 2024 over 120 accounts (60 balance, 60
// profit and loss), written into a freshly migrated database file (the real schema, triggers and
// indexes) by plain prepared inserts. The report side runs build_report_sql through the pool: one
// grouped statement whose twelve columns are exact sums (decimal_sum ... FILTER), then the rows,
// totals and derived cells in memory. The bare side runs the same join and filter on a plain
// connection with the pool's settings as one double-precision sum per account
// (SUM(CAST(amount AS REAL)) ... GROUP BY account_id) and steps its rows. For scale, the same twelve
// columns as double-precision sums (SUM(CASE WHEN ... CAST(amount AS REAL) ...)) are timed too, and
// the grouped scan of the lines alone (no join: it cannot tell posted lines or dates, but it is the
// floor of any pass over the lines).
// Each figure is the median of the rounds; the sides alternate so that both see the same machine.
//
// Target: the report within 2x of the bare scan.
//
//   build/bench/custom_reports_bench [rounds=5] [database=/tmp/mendavor_custom_reports_bench.db]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_sqlite.h"
#include "core/log.h"
#include "custom_reports/report_engine.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

constexpr int kBookings = 333'334;
constexpr std::int64_t kLines = 3LL * kBookings;

constexpr std::string_view kLinesOfThePeriod =
    " FROM transaction_lines tl JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE tl.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 AND t.is_posted = 1 ";

// Steps every row of `sql` and reads its columns; the number of rows.
std::int64_t grouped_pass(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = prepare(db, sql);
  sqlite3_bind_text(statement, 1, "bench", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 2, "2024-01-01", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 3, "2024-12-31", -1, SQLITE_STATIC);
  std::int64_t rows = 0;
  const int columns = sqlite3_column_count(statement);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int column = 0; column < columns; ++column) sqlite3_column_text(statement, column);
  }
  sqlite3_finalize(statement);
  return rows;
}

// The twelve month columns as double-precision sums, as a plain SQL report would write them.
std::string double_month_columns() {
  std::string sql = "SELECT tl.account_id";
  for (int month = 1; month <= 12; ++month) {
    sql += fmt::format(
        ", SUM(CASE WHEN t.date >= '2024-{0:02}-01' AND t.date <= '2024-{0:02}-31' THEN (CASE WHEN tl.debit_credit "
        "= 'Debit' THEN CAST(tl.amount AS REAL) ELSE -CAST(tl.amount AS REAL) END) ELSE 0 END)",
        month);
  }
  return sql + std::string(kLinesOfThePeriod) + "GROUP BY tl.account_id";
}

}  // namespace

int main(int argc, char** argv) {
  log::init("error");  // the report statement is slow by the storage log's measure: expected here
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path path = argc > 2
                                         ? std::filesystem::path(argv[2])
                                         : std::filesystem::temp_directory_path() / "mendavor_custom_reports_bench.db";
  if (!std::filesystem::exists(path) || count_lines(path) != kLines) {
    std::printf("writing %lld lines into %s ...\n", static_cast<long long>(kLines), path.c_str());
    const double took = seconds_of([&] { write_sales_of_2024(path, kBookings); });
    std::printf("written in %.1f s\n", took);
  }
  reset_peak_resident();
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  storage::Pool& pool = storage->pool();
  storage::migrate(pool);  // a reused file gets the indexes added since it was written

  auto config = custom_reports::parse_report_config(
      R"({"rows":{"type":"account"},"columns":{"type":"period","granularity":"month"},)"
      R"("filter":{"date_range":{"from":"2024-01-01","to":"2024-12-31"}}})");
  if (!config) die(config.error().text());
  auto report = [&] {
    auto result = custom_reports::build_report_sql(pool, "bench", *config);
    if (!result) die(result.error());
    if (result->rows.size() != 120 || result->columns.size() != 12) die("the report missed accounts or months");
    if (!result->totals[0].is_zero()) die("the books do not balance in January");
  };
  const std::string bare =
      "SELECT tl.account_id, SUM(CAST(tl.amount AS REAL))" + std::string(kLinesOfThePeriod) + "GROUP BY tl.account_id";
  const std::string doubles = double_month_columns();
  // The lines alone, without the bookings that say which are posted and when.
  const std::string lines_alone =
      "SELECT account_id, SUM(CAST(amount AS REAL)) FROM transaction_lines WHERE company_id = ?1 GROUP BY account_id";

  sqlite3* bare_db = open_plain(path);
  report();  // warm: statements prepared, pages in the OS cache
  if (grouped_pass(bare_db, bare) != 120 || grouped_pass(bare_db, doubles) != 120) die("the bare pass missed accounts");
  std::vector<double> report_times;
  std::vector<double> bare_times;
  std::vector<double> double_times;
  std::vector<double> alone_times;
  for (int round = 0; round < rounds; ++round) {
    bare_times.push_back(seconds_of([&] { grouped_pass(bare_db, bare); }));
    report_times.push_back(seconds_of(report));
    double_times.push_back(seconds_of([&] { grouped_pass(bare_db, doubles); }));
    alone_times.push_back(seconds_of([&] { grouped_pass(bare_db, lines_alone); }));
  }
  sqlite3_close(bare_db);
  const double r = median(report_times);
  const double b = median(bare_times);
  const double d = median(double_times);
  const double a = median(alone_times);
  std::printf("%lld booking lines, 120 accounts, 12 month columns; median of %d rounds\n",
              static_cast<long long>(kLines), rounds);
  std::printf("%-44s %8.3f s\n", "custom report (exact cells)", r);
  std::printf("%-44s %8.3f s  ratio %.2f\n", "bare grouped scan, SUM(CAST(amount AS REAL))", b, r / b);
  std::printf("%-44s %8.3f s  ratio %.2f\n", "twelve double-precision column sums", d, r / d);
  std::printf("%-44s %8.3f s  ratio %.2f\n", "the lines alone, without their bookings", a, r / a);
  std::printf("peak resident while reporting: %.1f MB\n", peak_resident_mb());
  return 0;
}
