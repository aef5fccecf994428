// Posting rate of the posting road against bare SQLite inserts of the same rows.
//
// Both sides write N bookings of three lines, each booking in its own transaction, into a freshly
// migrated database file (WAL, the same triggers and indexes). The road side books as the journal
// route does with force=true (the same booking N times; the near-duplicate search would stop the
// second): the base currency, the shared check, the write, the posting checks and the approval
// rules (none stored). The bare side uses prepared statements on one connection and nothing else:
// no validation, no period check, no pool.
//
//   build/bench/booking_bench [bookings=2000]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "ledger/books.h"
#include "posting/post_booking.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path fresh_database(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) std::abort();
  storage::migrate(storage->pool());
  (void)storage->pool().execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('bench', 'Bench')");
  (void)storage->insert_journal({"bench", "MEM", "Memoriaal", JournalType::Memorial});
  for (const char* id : {"1000", "1500", "8000"}) {
    (void)storage->insert_ledger_account({"bench", id, id, AccountType::Balance, {}, {}});
  }
  return path;
}

Transaction sample_booking() {
  Transaction t;
  t.company_id = "bench";
  t.journal_id = "MEM";
  t.description = "Sales invoice";
  t.fiscal_year = 2024;
  t.period_number = 3;
  t.date = *parse_date("2024-03-05");
  auto line = [](std::int64_t nr, const char* account, const char* amount, DebitCredit side) {
    TransactionLine l;
    l.line_nr = nr;
    l.account_id = account;
    l.effective_date = *parse_date("2024-03-05");
    l.description = "line";
    l.amount = *Decimal::parse(amount);
    l.debit_credit = side;
    return l;
  };
  t.lines = {line(1, "1000", "121.00", DebitCredit::Debit), line(2, "8000", "100.00", DebitCredit::Credit),
             line(3, "1500", "21.00", DebitCredit::Credit)};
  return t;
}

double road_rate(int n) {
  auto path = fresh_database("mendavor_bench_service.db");
  auto storage = ledger::open_books("sqlite:" + path.string());
  auto booking = sample_booking();
  auto started = Clock::now();
  for (int i = 0; i < n; ++i) {
    if (!posting::post_booking(*storage, booking, posting::Source::Journal, /*force=*/true, {})) std::abort();
  }
  return n / std::chrono::duration<double>(Clock::now() - started).count();
}

double bare_rate(int n) {
  auto path = fresh_database("mendavor_bench_bare.db");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
  sqlite3_stmt* header = nullptr;
  sqlite3_stmt* line = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                     "date, currency) VALUES ('bench', ?1, 'MEM', 'Sales invoice', 3, 2024, '2024-03-05', 'EUR')",
                     -1, &header, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
                     "description, amount, debit_credit) VALUES ('bench', ?1, ?2, ?3, '2024-03-05', 'line', ?4, ?5)",
                     -1, &line, nullptr);
  const char* accounts[] = {"1000", "8000", "1500"};
  const char* amounts[] = {"121.00", "100.00", "21.00"};
  const char* sides[] = {"Debit", "Credit", "Credit"};
  auto started = Clock::now();
  for (int i = 1; i <= n; ++i) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(header, 1, i);
    if (sqlite3_step(header) != SQLITE_DONE) std::abort();
    sqlite3_reset(header);
    for (int k = 0; k < 3; ++k) {
      sqlite3_bind_int64(line, 1, i);
      sqlite3_bind_int64(line, 2, k + 1);
      sqlite3_bind_text(line, 3, accounts[k], -1, SQLITE_STATIC);
      sqlite3_bind_text(line, 4, amounts[k], -1, SQLITE_STATIC);
      sqlite3_bind_text(line, 5, sides[k], -1, SQLITE_STATIC);
      if (sqlite3_step(line) != SQLITE_DONE) std::abort();
      sqlite3_reset(line);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  double rate = n / std::chrono::duration<double>(Clock::now() - started).count();
  sqlite3_finalize(header);
  sqlite3_finalize(line);
  sqlite3_close(db);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  double bare = 0;
  double service = 0;
  for (int round = 0; round < 3; ++round) {  // best of three
    bare = std::max(bare, bare_rate(n));
    service = std::max(service, road_rate(n));
  }
  std::printf("bookings of 3 lines: %d per run, best of 3\n", n);
  std::printf("bare SQLite inserts : %10.0f bookings/s\n", bare);
  std::printf("posting road        : %10.0f bookings/s\n", service);
  std::printf("ratio               : %10.1f %%\n", 100.0 * service / bare);
  return 0;
}
