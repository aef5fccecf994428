// Helpers of the benchmarks that set an API route, called in-process through every layer of the
// router, against a bare SQLite aggregate of the same lines: the seeded database with a
// bookkeeper's session, the bare aggregate's pass and the route's GET. Header-only, one program
// each; include after bench_sqlite.h.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "api/api_router.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"
#include "users/credential_store.h"

namespace {

// A fresh migrated and seeded database file at `path` with the bookkeeper `bench` of `default`
// (group Boekhouder) and its session `session_id`; the open plain connection to write the books
// with.
sqlite3* start_seeded_books(const std::filesystem::path& path, const std::string& session_id) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  {
    auto storage = mendavor::ledger::open_books("sqlite:" + path.string());
    if (!storage) die(storage.error().message());
    mendavor::storage::migrate(storage->pool());
    if (!mendavor::storage::run_seeds(storage->pool(), {})) die("seeding failed");
    auto& pool = storage->pool();
    if (!pool.execute("INSERT INTO users (id, username, password_hash, display_name, role) "
                      "VALUES ('u1', 'bench', 'x', 'B', 'Boekhouder')") ||
        !pool.execute("INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id FROM groups "
                      "WHERE company_id = 'default' AND name = 'Boekhouder'") ||
        !pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u1', '2999-01-01T00:00:00+00:00')",
                      {mendavor::users::session_digest(session_id)})) {
      die("the bench user could not be written");
    }
  }
  return open_plain(path);
}

// Writes the balance accounts 1000.. and the profit-and-loss accounts 8000.. of `default`
// (`accounts_per_kind` of each, "Rekening <number>") and places each in the section that
// `section_of(number)` names as (root key, label), creating that section when `default` has no
// section of that label yet.
template <typename SectionOf>
void write_placed_accounts(sqlite3* db, int accounts_per_kind, SectionOf&& section_of) {
  sqlite3_stmt* section = prepare(db,
                                  "INSERT INTO annual_report_sections (company_id, parent, sort_order, label) "
                                  "SELECT 'default', ?1, 10, ?2 WHERE NOT EXISTS (SELECT 1 FROM "
                                  "annual_report_sections WHERE company_id = 'default' AND label = ?2)");
  sqlite3_stmt* account = prepare(db,
                                  "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                                  "VALUES ('default', ?1, ?2, ?3)");
  sqlite3_stmt* placement = prepare(db,
                                    "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) "
                                    "SELECT id, 'default', ?1 FROM annual_report_sections "
                                    "WHERE company_id = 'default' AND label = ?2");
  for (int i = 0; i < accounts_per_kind; ++i) {
    for (auto [number, type] : {std::pair{1000 + i, "Balance"}, std::pair{8000 + i, "ProfitLoss"}}) {
      const std::string id = std::to_string(number);
      sqlite3_bind_text(account, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(account, 2, ("Rekening " + id).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(account, 3, type, -1, SQLITE_STATIC);
      step_done(account);
      const auto [parent, label] = section_of(number);
      sqlite3_bind_text(section, 1, parent, -1, SQLITE_STATIC);
      sqlite3_bind_text(section, 2, label, -1, SQLITE_STATIC);
      step_done(section);
      sqlite3_bind_text(placement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(placement, 2, label, -1, SQLITE_STATIC);
      step_done(placement);
    }
  }
  for (sqlite3_stmt* statement : {section, account, placement}) sqlite3_finalize(statement);
}

// The rows of a bare aggregate whose last column is a REAL sum, stepped and read; -1 when every
// sum is zero (the lines were missed).
std::int64_t bare_aggregate(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* statement = prepare(db, sql);
  const int sum_column = sqlite3_column_count(statement) - 1;
  std::int64_t rows = 0;
  double sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    sqlite3_column_text(statement, 0);
    sum += sqlite3_column_double(statement, sum_column);
  }
  sqlite3_finalize(statement);
  return sum == 0 ? -1 : rows;
}

// GET `path`?`query` through the router as the session's user on loopback.
mendavor::http::Response get_in_process(const mendavor::api::ApiRouter& router, std::string path, std::string query,
                                        const std::string& session_id) {
  mendavor::http::Request request;
  request.method = "GET";
  request.query = std::move(query);
  request.path = std::move(path);
  request.target = request.path + "?" + request.query;
  request.headers.add("x-session-id", session_id);
  request.peer_address = "127.0.0.1";
  return router.handle(request);
}

}  // namespace
