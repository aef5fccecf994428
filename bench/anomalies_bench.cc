// The anomaly list over 1,000,000 booking lines of five fiscal years, beside a bare SQLite pass of
// the same line query in the same run.
//
// The books: 333,334 bookings of three lines spread over the fiscal years 2022 to 2026 (a debtor
// line, a revenue line and a VAT line), on 120 accounts (60 balance, 60 profit and loss; 10 of the
// balance accounts are VAT accounts of 5 VAT codes) and 5,000 relations, every booking with an
// invoice reference (one in 500 repeats an earlier one of its relation), a few outliers and
// unusual VAT accounts among them. The quarterly returns are filed up to
// the second quarter of 2026, so the bookings of the last two quarters are the candidates and the
// rest is history. Written into a freshly migrated database file by plain prepared inserts.
//
// The bare pass runs the list's line query (the same join and filter, as a plain select of the
// same columns) on a plain connection with the pool's settings, steps every row and reads every
// column. The list side runs `list_anomalies` through the pool: its four statements, the lines
// turned into records, the detection and the grouping. Each figure is the median of the rounds;
// the two sides alternate so that both see the same machine.
//
// Goal: the bare pass takes at least 25 % of the list's time (the list at most 4x the bare pass).
//
//   build/bench/anomalies_bench [rounds=5] [database=/tmp/mendavor_anomalies_bench.db]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_sqlite.h"
#include "bookings/anomaly_list.h"
#include "core/clock.h"
#include "core/log.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

constexpr int kBookings = 333'334;
constexpr int kAccountsPerKind = 60;
constexpr int kRelations = 5'000;
constexpr int kFirstYear = 2022;
constexpr int kYears = 5;
constexpr std::int64_t kLines = 3LL * kBookings;

void write_books(const std::filesystem::path& path) {
  sqlite3* db = start_bench_books(path, kAccountsPerKind);
  exec(db, "BEGIN");
  // VAT codes on 1050..1059: to pay 1050..1054, to claim 1055..1059.
  sqlite3_stmt* vat = prepare(db,
                              "INSERT INTO vat_codes (company_id, id, description, to_pay_account_id, "
                              "to_claim_account_id) VALUES ('bench', ?1, 'Btw', ?2, ?3)");
  for (int i = 0; i < 5; ++i) {
    const std::string id = fmt::format("V{}", i);
    const std::string pay = std::to_string(1050 + i);
    const std::string claim = std::to_string(1055 + i);
    sqlite3_bind_text(vat, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(vat, 2, pay.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(vat, 3, claim.c_str(), -1, SQLITE_TRANSIENT);
    step_done(vat);
  }
  sqlite3_finalize(vat);
  sqlite3_stmt* relation = prepare(db, "INSERT INTO relations (company_id, id, name) VALUES ('bench', ?1, ?2)");
  for (int i = 0; i < kRelations; ++i) {
    const std::string id = fmt::format("R{}", i);
    sqlite3_bind_text(relation, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(relation, 2, ("Relatie " + id).c_str(), -1, SQLITE_TRANSIENT);
    step_done(relation);
  }
  sqlite3_finalize(relation);
  // Filed: every quarter of 2022 to 2025, and the first two of 2026.
  sqlite3_stmt* filed = prepare(db,
                                "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, "
                                "period_number) VALUES ('bench', ?1, 'quarter', ?2)");
  for (int year = kFirstYear; year < kFirstYear + kYears; ++year) {
    for (int quarter = 1; quarter <= (year == kFirstYear + kYears - 1 ? 2 : 4); ++quarter) {
      sqlite3_bind_int(filed, 1, year);
      sqlite3_bind_int(filed, 2, quarter);
      step_done(filed);
    }
  }
  sqlite3_finalize(filed);

  sqlite3_stmt* booking = prepare(db,
                                  "INSERT INTO transactions (company_id, id, journal_id, description, "
                                  "period_number, fiscal_year, date) VALUES ('bench', ?1, 'VRK', 'Verkoop', ?2, "
                                  "?3, ?4)");
  sqlite3_stmt* line = prepare(db,
                               "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                               "effective_date, description, amount, debit_credit, relation_id, invoice_ref) "
                               "VALUES ('bench', ?1, ?2, ?3, ?4, 'regel', ?5, ?6, ?7, ?8)");
  const int per_year = (kBookings + kYears - 1) / kYears;
  for (int id = 1; id <= kBookings; ++id) {
    const int year = kFirstYear + (id - 1) / per_year;
    const int month = ((id - 1) % per_year) * 12 / per_year + 1;
    const std::string date = fmt::format("{}-{:02}-{:02}", year, month, id % 28 + 1);
    // One booking in 997 is fifty times its usual size (an outlier), one in 2003 books its VAT on
    // a to-claim account (an unusual combination), and one in 500 repeats the invoice reference
    // of an earlier booking of the same relation.
    const std::int64_t net_cents = (1000 + (id * 7919LL) % 500'000) * (id % 997 == 0 ? 50 : 1);
    const int ref_number = id % 500 == 0 ? id - 250 : id;
    const std::string relation_id = fmt::format("R{}", (ref_number * 31) % kRelations);
    const std::string ref = fmt::format("F{}", ref_number);
    sqlite3_bind_int(booking, 1, id);
    sqlite3_bind_int(booking, 2, month);
    sqlite3_bind_int(booking, 3, year);
    sqlite3_bind_text(booking, 4, date.c_str(), -1, SQLITE_TRANSIENT);
    step_done(booking);
    const std::string accounts[] = {std::to_string(1000 + id % 50), std::to_string(8000 + id % kAccountsPerKind),
                                    std::to_string((id % 2003 == 0 ? 1055 : 1050) + id % 5)};
    write_sale_lines(line, id, date, accounts, sale_amounts(net_cents), [&](int k) {
      sqlite3_bind_text(line, 7, relation_id.c_str(), -1, SQLITE_TRANSIENT);
      if (k == 1) {
        sqlite3_bind_text(line, 8, ref.c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(line, 8);
      }
    });
  }
  finish_bench_books(db, {booking, line});
}

// The list's line query (bookings/anomaly_list.cc) as a plain select of its columns.
constexpr std::string_view kBareLines =
    "SELECT tl.transaction_id, tl.account_id, tl.relation_id, tl.invoice_ref, COALESCE(tl.base_amount, tl.amount) AS "
    "amount, t.date, t.description, t.journal_id, t.fiscal_year, t.period_number, la.account_type, la.description AS "
    "account_description, r.name AS relation_name FROM transaction_lines tl JOIN transactions t ON t.company_id = "
    "tl.company_id AND t.id = tl.transaction_id LEFT JOIN ledger_accounts la ON la.company_id = tl.company_id AND "
    "la.id = tl.account_id LEFT JOIN relations r ON r.company_id = tl.company_id AND r.id = tl.relation_id WHERE "
    "tl.company_id = ?1 AND t.fiscal_year >= ?2 AND t.reverses_id IS NULL AND t.id NOT IN ( SELECT reverses_id FROM "
    "transactions WHERE company_id = ?1 AND reverses_id IS NOT NULL)";

std::int64_t bare_pass(sqlite3* db) {
  sqlite3_stmt* statement = prepare(db, kBareLines);
  sqlite3_bind_text(statement, 1, "bench", -1, SQLITE_STATIC);
  sqlite3_bind_int(statement, 2, kFirstYear);
  const int columns = sqlite3_column_count(statement);
  std::int64_t rows = 0;
  std::int64_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int column = 0; column < columns; ++column) {
      sqlite3_column_text(statement, column);
      bytes += sqlite3_column_bytes(statement, column);
    }
  }
  sqlite3_finalize(statement);
  if (bytes == 0) die("the bare pass read nothing");
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path path = argc > 2 ? std::filesystem::path(argv[2])
                                              : std::filesystem::temp_directory_path() / "mendavor_anomalies_bench.db";
  if (!std::filesystem::exists(path) || count_lines(path) != kLines) {
    std::printf("writing %lld lines into %s ...\n", static_cast<long long>(kLines), path.c_str());
    const double took = seconds_of([&] { write_books(path); });
    std::printf("written in %.1f s\n", took);
  }
  // The books' last year is the current one, whenever the benchmark runs.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{kFirstYear + kYears - 1} / 12 / 1)));
  reset_peak_resident();

  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  storage::Pool& pool = storage->pool();
  std::size_t listed = 0;
  auto run_list = [&] {
    auto list = bookings::list_anomalies(pool, "bench");
    if (!list) die(list.error().message());
    listed = list->items.size();
  };

  sqlite3* bare_db = open_plain(path);
  run_list();  // warm: statements prepared, pages in the OS cache
  if (bare_pass(bare_db) != kLines) die("the bare pass missed lines");
  std::vector<double> list_times;
  std::vector<double> bare_times;
  for (int round = 0; round < rounds; ++round) {
    bare_times.push_back(seconds_of([&] { bare_pass(bare_db); }));
    list_times.push_back(seconds_of(run_list));
  }
  sqlite3_close(bare_db);
  const double l = median(list_times);
  const double b = median(bare_times);
  std::printf("%lld booking lines of %d years, %d relations; median of %d rounds\n", static_cast<long long>(kLines),
              kYears, kRelations, rounds);
  std::printf(
      "list_anomalies %.3f s (%zu bookings listed), bare line query %.3f s: list %.2fx bare, bare %.0f %% "
      "of list (goal >= 25 %%)\n",
      l, listed, b, l / b, 100.0 * b / l);
  std::printf("peak resident while listing: %.1f MB\n", peak_resident_mb());
  return 0;
}
