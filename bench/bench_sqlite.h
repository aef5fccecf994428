// Plain SQLite helpers of the benchmarks that set a routine against a bare pass of its own
// statements: a connection with the pool's settings, prepared statements that end a failing run,
// timing by medians and the peak resident memory. Header-only, one program each.
#pragma once

#include <errno.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

namespace {

// Ends the run with the program's name and `what`.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) die(message ? message : sql);
}

sqlite3_stmt* prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    die(sqlite3_errmsg(db));
  }
  return statement;
}

void step_done(sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) die(sqlite3_errmsg(sqlite3_db_handle(statement)));
  sqlite3_reset(statement);
}

// The pool's connection settings (storage/connection.cc), so both sides read alike: no mutex
// around each call, WAL, temporary data in memory.
sqlite3* open_plain(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    die("cannot open " + path.string());
  }
  exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY;");
  return db;
}

// The booking lines of `company`.
std::int64_t count_lines(const std::filesystem::path& path, std::string_view company = "bench") {
  sqlite3* db = open_plain(path);
  sqlite3_stmt* count = prepare(db, "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1");
  sqlite3_bind_text(count, 1, company.data(), static_cast<int>(company.size()), SQLITE_STATIC);
  std::int64_t lines = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return lines;
}

// A fresh database file at `path` with the real schema, company `bench`, its sales journal VRK
// and `accounts_per_kind` balance accounts from 1000 and as many profit-and-loss accounts from
// 8000 ("Rekening <number>"); the open plain connection to write the rest of the books with.
sqlite3* start_bench_books(const std::filesystem::path& path, int accounts_per_kind) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  {
    auto storage = mendavor::ledger::open_books("sqlite:" + path.string());
    if (!storage) die(storage.error().message());
    mendavor::storage::migrate(storage->pool());
  }
  sqlite3* db = open_plain(path);
  exec(db,
       "INSERT OR IGNORE INTO companies (id, name) VALUES ('bench', 'Bench');"
       "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('bench', 'VRK', 'Verkoop', 'Sales')");
  sqlite3_stmt* account = prepare(db,
                                  "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                                  "VALUES ('bench', ?1, ?2, ?3)");
  for (int i = 0; i < accounts_per_kind; ++i) {
    for (auto [number, type] : {std::pair{1000 + i, "Balance"}, std::pair{8000 + i, "ProfitLoss"}}) {
      std::string id = std::to_string(number);
      sqlite3_bind_text(account, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(account, 2, ("Rekening " + id).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(account, 3, type, -1, SQLITE_STATIC);
      step_done(account);
    }
  }
  sqlite3_finalize(account);
  return db;
}

double seconds_of(const std::function<void()>& run) {
  auto started = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The peak resident set since the last reset, in MB.
double peak_resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// Forgets the peak so far (Linux: 5 written to clear_refs), so the writing of the books is not
// counted.
void reset_peak_resident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// One measured side: the median time of its rounds and the highest peak resident memory of any
// round (reset before each).
struct Pass {
  double seconds = 0;
  double peak_mb = 0;
};

template <class Work>
Pass measure(int rounds, Work work) {
  std::vector<double> times;
  double peak = 0;
  for (int round = 0; round < rounds; ++round) {
    reset_peak_resident();
    times.push_back(seconds_of(work));
    peak = std::max(peak, peak_resident_mb());
  }
  return {median(times), peak};
}

// The amount texts of a sale of `net_cents` with 21 % VAT, in line order: gross, net, VAT.
inline std::array<std::string, 3> sale_amounts(std::int64_t net_cents) {
  const std::int64_t vat_cents = net_cents * 21 / 100;
  auto text = [](std::int64_t cents) { return fmt::format("{}.{:02}", cents / 100, cents % 100); };
  return {text(net_cents + vat_cents), text(net_cents), text(vat_cents)};
}

// Steps the three lines of sale `id` through `line`, whose first six parameters are the booking,
// line number, account, date, amount and side: the first account is debited with the gross
// amount, the other two are credited with the net amount and the VAT. `bind_more(k)` binds the
// statement's further parameters for line k (0 to 2).
template <typename BindMore>
inline void write_sale_lines(sqlite3_stmt* line, int id, const std::string& date, const std::string (&accounts)[3],
                             const std::array<std::string, 3>& amounts, BindMore&& bind_more) {
  for (int k = 0; k < 3; ++k) {
    sqlite3_bind_int(line, 1, id);
    sqlite3_bind_int(line, 2, k + 1);
    sqlite3_bind_text(line, 3, accounts[k].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(line, 4, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(line, 5, amounts[k].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(line, 6, k == 0 ? "Debit" : "Credit", -1, SQLITE_STATIC);
    bind_more(k);
    step_done(line);
  }
}

inline void write_sale_lines(sqlite3_stmt* line, int id, const std::string& date, const std::string (&accounts)[3],
                             const std::array<std::string, 3>& amounts) {
  write_sale_lines(line, id, date, accounts, amounts, [](int) {});
}

// Commits the books' transaction, finalizes `statements`, folds the write-ahead log into the
// database file and closes `db`.
inline void finish_bench_books(sqlite3* db, std::initializer_list<sqlite3_stmt*> statements) {
  exec(db, "COMMIT");
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

// The two statements of the sales of `company` (an id without quotes): the booking takes its id,
// period, year and date; the lines as write_sale_lines steps them.
struct SaleStatements {
  sqlite3_stmt* booking;
  sqlite3_stmt* line;
};

inline SaleStatements prepare_sale_statements(sqlite3* db, std::string_view company) {
  return {prepare(db, fmt::format("INSERT INTO transactions (company_id, id, journal_id, description, "
                                  "period_number, fiscal_year, date) VALUES ('{}', ?1, 'VRK', 'Verkoop', ?2, ?3, ?4)",
                                  company)),
          prepare(db, fmt::format("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                                  "effective_date, description, amount, debit_credit) "
                                  "VALUES ('{}', ?1, ?2, ?3, ?4, 'regel', ?5, ?6)",
                                  company))};
}

// Sale `id` of `year`: its month, day and accounts follow from `n` (its number within the run
// that spreads them), its amount (10.00 to 5009.99 net, 21 % VAT) from `id`. It debits a balance
// account 1000.., credits a revenue account 8000.. (of `accounts_per_kind`) and a VAT account 1030...
inline void write_sale(const SaleStatements& sale, int id, int year, int n, int accounts_per_kind) {
  const int month = n % 12 + 1;
  const std::string date = fmt::format("{}-{:02}-{:02}", year, month, n % 28 + 1);
  const std::int64_t net_cents = 1000 + (id * 7919LL) % 500'000;
  sqlite3_bind_int(sale.booking, 1, id);
  sqlite3_bind_int(sale.booking, 2, month);
  sqlite3_bind_int(sale.booking, 3, year);
  sqlite3_bind_text(sale.booking, 4, date.c_str(), -1, SQLITE_TRANSIENT);
  step_done(sale.booking);
  const std::string accounts[] = {std::to_string(1000 + n % 30), std::to_string(8000 + n % accounts_per_kind),
                                  std::to_string(1030 + n % 30)};
  write_sale_lines(sale.line, id, date, accounts, sale_amounts(net_cents));
}

// The books of the report benchmarks: a fresh database at `path` (start_bench_books with 60
// accounts of each kind) holding `bookings` posted sales of 2024, spread over the months, so that
// the lines touch all 120 accounts.
inline void write_sales_of_2024(const std::filesystem::path& path, int bookings) {
  constexpr int kAccountsPerKind = 60;
  sqlite3* db = start_bench_books(path, kAccountsPerKind);
  const SaleStatements sale = prepare_sale_statements(db, "bench");
  exec(db, "BEGIN");
  for (int id = 1; id <= bookings; ++id) write_sale(sale, id, 2024, id, kAccountsPerKind);
  finish_bench_books(db, {sale.booking, sale.line});
}

}  // namespace
