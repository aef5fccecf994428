// The figures of the two report mails over 1,000,000 booking lines of one year, each beside a bare
// SQLite pass of its own statements:
//
// monthly: collect_monthly_pl of one period (about 28,000 bookings, their lines on five revenue
//   accounts) beside the bare statement stepped with its four columns read as text;
// weekly: collect_weekly_summary of one week (about 7,000 bookings) beside its four statements
//   stepped the same way.
//
// The books: posted sales of 2024 of three lines each (debtor, revenue, VAT) in company `bench`,
// spread evenly over the twelve periods and the first 28 days of each month, written by SQLite
// itself from a counter into a freshly migrated database (the real schema, triggers and indexes).
// The report side runs through the pool: it reads the rows, parses the amounts as exact decimals
// and folds them. Nothing is mailed. Times are medians of the rounds; the peak resident memory
// (VmHWM, reset before each pass) is printed beside each.
//
// Goal: each within 2 x its bare pass, and well under a second.
//
//   build/bench/report_mails_bench [lines=1000000] [rounds=5]
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_sqlite.h"
#include "core/log.h"
#include "ledger/books.h"
#include "mail/monthly_pl_email.h"
#include "mail/weekly_summary.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

// Monday 18 March 2024: its summary week is 11 to 17 March, inside period 3.
const Date kToday{std::chrono::year{2024}, std::chrono::March, std::chrono::day{18}};

void fill_books(const std::filesystem::path& path, int bookings) {
  sqlite3* db = start_bench_books(path, 10);
  exec(db, "BEGIN");
  const std::string numbers =
      fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ", bookings);
  exec(db, (numbers +
            "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
            "SELECT 'bench', i, 'VRK', 'Verkoopfactuur ' || i, i % 12 + 1, 2024, "
            "printf('2024-%02d-%02d', i % 12 + 1, i / 12 % 28 + 1) FROM n")
               .c_str());
  exec(db, (numbers + "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
                      "description, amount, debit_credit) "
                      "SELECT 'bench', i, k, CASE k WHEN 1 THEN '1000' WHEN 2 THEN '800' || (i % 10) ELSE '1001' END, "
                      "printf('2024-%02d-%02d', i % 12 + 1, i / 12 % 28 + 1), 'Factuur ' || i, "
                      "CASE k WHEN 1 THEN '121.00' WHEN 2 THEN '100.00' ELSE '21.00' END, "
                      "CASE k WHEN 1 THEN 'Debit' ELSE 'Credit' END "
                      "FROM n, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3)")
               .c_str());
  finish_bench_books(db, {});
}

// Every row of `sql` with `texts` bound as ?1, ?2, ... stepped and every column read as text; the
// rows stepped.
std::size_t scan(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts) {
  sqlite3_stmt* statement = prepare(db, sql);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
  }
  std::size_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) sqlite3_column_text(statement, i);
  }
  sqlite3_finalize(statement);
  return rows;
}

void report(const char* name, const Pass& pass, const Pass& bare, std::size_t rows) {
  std::printf("%-8s %7.1f ms  peak %5.0f MB   bare %7.1f ms  peak %5.0f MB   ratio %4.2f x   (%zu rows)\n", name,
              pass.seconds * 1e3, pass.peak_mb, bare.seconds * 1e3, bare.peak_mb, pass.seconds / bare.seconds, rows);
}

// The statements of the two mails, as the mail room runs them.
const std::string kMonthSql =
    "SELECT la.id AS account_id, la.description, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount "
    "FROM transactions t INDEXED BY idx_transactions_period_dates CROSS JOIN transaction_lines tl ON tl.company_id = "
    "t.company_id AND tl.transaction_id = t.id JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = "
    "tl.account_id LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.period_number = ?3 AND la.account_type = 'ProfitLoss' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";
const std::vector<std::string> kWeekSql = {
    "SELECT COUNT(DISTINCT t.id) FROM transactions t LEFT JOIN journals j ON j.company_id = t.company_id AND "
    "j.id = t.journal_id WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')",
    "SELECT COALESCE(tl.base_amount, tl.amount) AS amount FROM transactions t CROSS JOIN transaction_lines tl ON "
    "tl.company_id = t.company_id AND tl.transaction_id = t.id LEFT JOIN journals j ON j.company_id = t.company_id "
    "AND j.id = t.journal_id WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 AND tl.debit_credit = 'Debit' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')",
    "SELECT (SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND received_at >= ?2 AND received_at <= ?3 "
    "|| 'T23:59:59') AS received, (SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND status = "
    "'pending') AS pending",
    "SELECT tl.debit_credit AS side, COALESCE(tl.base_amount, tl.amount) AS amount FROM transactions t "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 AND la.account_type = 'ProfitLoss' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')",
};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  log::init("warn");
  auto dir = std::filesystem::temp_directory_path() / fmt::format("report_mails_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto path = dir / "books.db";
  const int bookings = (lines + 2) / 3;
  std::printf("books: %d bookings, %d lines (filled in %.1f s)\n", bookings, bookings * 3,
              seconds_of([&] { fill_books(path, bookings); }));
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  sqlite3* bare = open_plain(path);

  std::size_t month_rows = 0;
  Pass month = measure(rounds, [&] {
    auto data = mail::collect_monthly_pl(storage->pool(), "bench", 2024, 3);
    if (!data || data->revenue.empty()) die(data ? "no revenue" : data.error());
  });
  Pass month_bare = measure(rounds, [&] { month_rows = scan(bare, kMonthSql, {"bench", "2024", "3"}); });
  report("monthly", month, month_bare, month_rows);

  std::size_t week_rows = 0;
  Pass week = measure(rounds, [&] {
    auto data = mail::collect_weekly_summary(storage->pool(), "bench", kToday);
    if (!data || data->transaction_count == 0) die(data ? "an empty week" : data.error());
  });
  Pass week_bare = measure(rounds, [&] {
    week_rows = 0;
    for (const std::string& sql : kWeekSql) week_rows += scan(bare, sql, {"bench", "2024-03-11", "2024-03-17"});
  });
  report("weekly", week, week_bare, week_rows);

  sqlite3_close(bare);
  std::filesystem::remove_all(dir);
  return 0;
}
