// Plain SQLite helpers of the benchmarks that set a routine against a bare pass of its own
// statements: a connection with the pool's settings, prepared statements that end a failing run,
// timing by medians and the peak resident memory. Header-only, one program each.
#pragma once

#include <errno.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The booking lines of company `bench`.
std::int64_t count_lines(const std::filesystem::path& path) {
  sqlite3* db = open_plain(path);
  sqlite3_stmt* count = prepare(db, "SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'bench'");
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
    auto storage = mendavor::storage::open_pool("sqlite:" + path.string());
    if (!storage) die(storage.error().message());
    mendavor::storage::migrate(storage->pool());
  }
  sqlite3* db = open_plain(path);
  exec(db, "INSERT OR IGNORE INTO companies (id, name) VALUES ('bench', 'Bench');"
           "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('bench', 'VRK', 'Verkoop', 'Sales')");
  sqlite3_stmt* account = prepare(db, "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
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
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace
