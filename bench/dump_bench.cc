// The SQL dump GET /api/v1/companies/backup-sql (in-process, every layer of the API) of books with
// 100,000 bookings of two lines each, beside a bare SQLite pass over the same tables on one
// connection: every row of every table stepped and each value read by its storage class, writing
// nothing. Target: the dump within 3 times the bare pass.
//
//   build/bench/dump_bench [bookings=100000] [runs=5]
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/api_router.h"
#include "core/log.h"
#include "storage/pool.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

// The bench user joins the Admin group of `default`: the dump is an administrator's download.
bool make_admin(storage::Pool& pool) {
  return static_cast<bool>(
      pool.execute("INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id FROM groups "
                   "WHERE company_id = 'default' AND name = 'Admin'"));
}

// Milliseconds of one pass over every table the dump copies, inside one read transaction; the
// bytes of text and blob values are summed so that nothing is optimised away.
double bare_ms(sqlite3* db, std::size_t& bytes) {
  auto started = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  std::vector<std::string> tables;
  sqlite3_stmt* schema = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                     "AND sql IS NOT NULL ORDER BY name",
                     -1, &schema, nullptr);
  while (sqlite3_step(schema) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
  sqlite3_finalize(schema);
  bytes = 0;
  for (const std::string& table : tables) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      continue;
    }
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER: bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, i) & 1); break;
          case SQLITE_FLOAT: bytes += sqlite3_column_double(statement, i) > 0; break;
          case SQLITE_TEXT:
            sqlite3_column_text(statement, i);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            break;
          case SQLITE_BLOB:
            sqlite3_column_blob(statement, i);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            break;
          default: break;
        }
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Milliseconds of one dump through the API; negative when it does not answer a whole dump.
double api_ms(const api::ApiRouter& router, std::size_t& size) {
  http::Request request;
  request.method = "GET";
  request.target = "/api/v1/companies/backup-sql";
  request.path = request.target;
  request.headers.add("x-session-id", kSessionId);
  request.peer_address = "127.0.0.1";
  auto started = Clock::now();
  http::Response response = router.handle(request);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (response.status != 200 || !response.body.ends_with("COMMIT;\n")) {
    std::fprintf(stderr, "dump answered %d: %.200s\n", response.status, response.body.c_str());
    return -1;
  }
  size = response.body.size();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-dump-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_bench_user(books->pool()) || !make_admin(books->pool()) ||
      !add_sales_books(books->pool(), bookings)) {
    return 1;
  }
  std::printf("== %d bookings of two lines, 1,000 relations\n", bookings);

  sqlite3* raw = nullptr;
  if (sqlite3_open((dir / "books.db").c_str(), &raw) != SQLITE_OK) return 1;
  api::AppState state{.pool = *books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  std::size_t bytes = 0;
  std::size_t size = 0;
  bare_ms(raw, bytes);  // warm the page cache
  if (api_ms(*router, size) < 0) return 1;
  std::vector<double> bare, api;
  for (int run = 0; run < runs; ++run) {
    bare.push_back(bare_ms(raw, bytes));
    api.push_back(api_ms(*router, size));
  }
  double bare_median = median(bare);
  double api_median = median(api);
  std::printf("%-46s %8.1f ms (median of %d; %zu bytes of text read)\n", "every table stepped, bare", bare_median, runs,
              bytes);
  std::printf("%-46s %8.1f ms (median of %d; %zu bytes of dump)\n", "GET /api/v1/companies/backup-sql", api_median,
              runs, size);
  std::printf("\ndump time / bare time: %5.2f   (target <= 3.00)\n", api_median / bare_median);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld MiB (the dump is built whole in memory)\n", usage.ru_maxrss / 1024);

  sqlite3_close(raw);
  router.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return *std::min_element(api.begin(), api.end()) >= 0 ? 0 : 1;
}
