// The quick search GET /api/v1/search (in-process, every layer of the API) for a text that matches
// nothing, over books of 1,000,000 booking lines, beside its four statements run bare on one
// connection (prepared once, stepped to the end). Target: at most 1.2 times the bare time.
//
// A text that matches nothing is the search's worst case: the patterns start with a wildcard, so
// each statement reads every row of the company in its table. The rows of a second company of
// the same size lie beside them and must cost nothing.
//
//   build/bench/search_bench [lines=1000000] [runs=5]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "core/log.h"
#include "storage/pool.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kNothing = "zzq-nergens";

const char* const kStatements[] = {
    "SELECT id, name FROM relations WHERE company_id = ?1 AND (id LIKE ?2 OR name LIKE ?2) LIMIT 10",
    "SELECT id, description FROM ledger_accounts WHERE company_id = ?1 AND (id LIKE ?2 OR description LIKE ?2) "
    "LIMIT 10",
    "SELECT id, description, date, journal_id FROM transactions WHERE company_id = ?1 AND description LIKE ?2 "
    "LIMIT 10",
    "SELECT DISTINCT tl.transaction_id, tl.description, t.date, t.journal_id FROM transaction_lines tl "
    "JOIN transactions t ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE tl.company_id = ?1 AND (tl.description LIKE ?2 OR tl.doc_ref LIKE ?2) LIMIT 10",
};

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// `lines` booking lines (two per booking) of `company`, with 1,000 relations and 100 accounts, in
// one transaction on the raw connection.
bool add_books(sqlite3* db, const char* company, int lines) {
  sqlite3_stmt* booking = nullptr;
  sqlite3_stmt* line = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                         "fiscal_year, date) VALUES (?1, ?2, 'VRK', ?3, ?4, 2024, ?5)",
                         -1, &booking, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db,
                         "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                         "effective_date, description, amount, debit_credit, doc_ref) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '121.00', ?7, ?8)",
                         -1, &line, nullptr) != SQLITE_OK) {
    return false;
  }
  bool ok = exec(db, "BEGIN");
  for (int id = 1; ok && id <= lines / 2; ++id) {
    int month = id % 12 + 1;
    std::string date = fmt::format("2024-{:02}-{:02}", month, id % 28 + 1);
    std::string text = fmt::format("Verkoopfactuur {}", id);
    std::string ref = fmt::format("F{:07}", id);
    sqlite3_bind_text(booking, 1, company, -1, SQLITE_STATIC);
    sqlite3_bind_int64(booking, 2, id);
    sqlite3_bind_text(booking, 3, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(booking, 4, month);
    sqlite3_bind_text(booking, 5, date.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(booking) == SQLITE_DONE;
    sqlite3_reset(booking);
    for (int nr = 1; ok && nr <= 2; ++nr) {
      sqlite3_bind_text(line, 1, company, -1, SQLITE_STATIC);
      sqlite3_bind_int64(line, 2, id);
      sqlite3_bind_int(line, 3, nr);
      sqlite3_bind_text(line, 4, nr == 1 ? "1300" : "8000", -1, SQLITE_STATIC);
      sqlite3_bind_text(line, 5, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(line, 6, nr == 1 ? "Debiteur" : "Omzet hoog", -1, SQLITE_STATIC);
      sqlite3_bind_text(line, 7, nr == 1 ? "Debit" : "Credit", -1, SQLITE_STATIC);
      sqlite3_bind_text(line, 8, ref.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(line) == SQLITE_DONE;
      sqlite3_reset(line);
    }
  }
  sqlite3_finalize(booking);
  sqlite3_finalize(line);
  for (int i = 0; ok && i < 1000; ++i) {
    ok = exec(db, fmt::format("INSERT INTO relations (company_id, id, name) VALUES ('{}', 'R{:04}', 'Klant {}')",
                              company, i, i)
                      .c_str());
  }
  for (int i = 0; ok && i < 100; ++i) {
    ok = exec(db, fmt::format("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                              "VALUES ('{}', '{}', 'Rekening {}', 'Balance')",
                              company, 1000 + i * 10, i)
                      .c_str());
  }
  return ok && exec(db, "COMMIT");
}

// Milliseconds of the four statements run bare, one after another, each stepped to its end.
double bare_ms(const std::vector<sqlite3_stmt*>& statements) {
  const std::string pattern = fmt::format("%{}%", kNothing);
  auto started = Clock::now();
  for (sqlite3_stmt* statement : statements) {
    sqlite3_bind_text(statement, 1, "default", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, pattern.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Milliseconds of one search through the API; negative when it does not answer the empty list.
double api_ms(const api::ApiRouter& router) {
  http::Request request;
  request.method = "GET";
  request.target = fmt::format("/api/v1/search?q={}", kNothing);
  request.path = "/api/v1/search";
  request.query = fmt::format("q={}", kNothing);
  request.headers.add("x-session-id", kSessionId);
  request.peer_address = "127.0.0.1";
  auto started = Clock::now();
  http::Response response = router.handle(request);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (response.status != 200 || response.body != R"({"results":[],"total":0})") {
    std::fprintf(stderr, "search answered %d: %.200s\n", response.status, response.body.c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-search-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_bench_user(books->pool()) ||
      !books->pool().execute("INSERT INTO companies (id, name) VALUES ('other', 'Other')")) {
    return 1;
  }

  std::printf("== %d booking lines in each of two companies ...\n", lines);
  sqlite3* raw = nullptr;
  if (sqlite3_open((dir / "books.db").c_str(), &raw) != SQLITE_OK || !exec(raw, "PRAGMA busy_timeout = 5000") ||
      !exec(raw, "PRAGMA cache_size = -262144") ||  // 256 MiB: the books are built without spilling
      !add_books(raw, "default", lines) || !add_books(raw, "other", lines)) {
    return 1;
  }
  std::vector<sqlite3_stmt*> statements;
  for (const char* sql : kStatements) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) != SQLITE_OK) return 1;
    statements.push_back(statement);
  }

  api::AppState state{.pool = *books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  bare_ms(statements);  // warm the page cache and both connections
  if (api_ms(*router) < 0) return 1;
  std::vector<double> bare, api;
  for (int run = 0; run < runs; ++run) {
    bare.push_back(bare_ms(statements));
    api.push_back(api_ms(*router));
  }
  double bare_median = median(bare);
  double api_median = median(api);
  std::printf("%-46s %8.1f ms (median of %d)\n", "the four statements, bare", bare_median, runs);
  std::printf("%-46s %8.1f ms (median of %d)\n", "GET /api/v1/search, text matching nothing", api_median, runs);
  std::printf("\nsearch time / bare time: %5.2f   (target <= 1.20)\n", api_median / bare_median);

  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  sqlite3_close(raw);
  router.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return *std::min_element(api.begin(), api.end()) >= 0 ? 0 : 1;
}
