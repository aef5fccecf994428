// The relations CSV import through POST /api/v1/imports/csv/relations (in-process, every layer
// of the API) beside bare SQLite: one prepared insert of the same rows looped in one transaction
// on one connection. Target: the import reaches at least 50 % of the bare rate.
//
// The file is as large as the 2 MiB body limit allows (about 40,000 rows). The import commits in
// batches of 1,000 rows with a savepoint per row, and only the last batch waits for the disk; the
// bench prints the syncs it counted. Each side runs on fresh, migrated and seeded database files;
// the best of `runs` counts.
//
//   build/bench/csv_import_bench [runs=3]
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "core/log.h"
#include "storage/pool.h"

#include "bench_books.h"
#include "ledger/books.h"
#include "sync_counter.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;
const std::string kHead =
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"relaties.csv\"\r\nContent-Type: text/csv\r\n\r\n";
const std::string kTail = "\r\n--B--\r\n";

struct Relation {
  std::string id, name, email, city;
};

// Rows of a realistic width until the form would pass the body limit.
std::vector<Relation> relations_that_fit(std::string& csv) {
  csv = "id;naam;email;plaats\n";
  std::vector<Relation> rows;
  for (int i = 1;; ++i) {
    Relation r{fmt::format("R{:06}", i), fmt::format("Relatie {:06} B.V.", i), fmt::format("info@r{:06}.nl", i),
               i % 2 ? "Amsterdam" : "Utrecht"};
    std::string line = fmt::format("{};{};{};{}\n", r.id, r.name, r.email, r.city);
    if (kHead.size() + csv.size() + line.size() + kTail.size() > kBodyLimit) break;
    csv += line;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Rows per second of one prepared insert looped in one transaction; 0 on failure.
double bare_rate(storage::Pool& pool, const std::vector<Relation>& rows) {
  auto lease = pool.acquire();
  if (!lease) return 0;
  sqlite3* db = lease->connection().handle();
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO relations (company_id, id, name, email, street_address_city) "
                         "VALUES ('default', ?1, ?2, ?3, ?4)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    return 0;
  }
  auto started = Clock::now();
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const Relation& r : rows) {
    int i = 0;
    for (const std::string* value : {&r.id, &r.name, &r.email, &r.city}) {
      sqlite3_bind_text(insert, ++i, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    }
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  sqlite3_finalize(insert);
  return ok ? static_cast<double>(rows.size()) / seconds : 0;
}

// Rows per second of the import route; 0 when it does not answer 200 with every row imported.
// `syncs`: the disk syncs the import asked for before it answered.
double import_rate(ledger::Books& books, const std::string& body, std::size_t rows, long& syncs) {
  api::AppState state{.pool = books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  http::Request request;
  request.method = "POST";
  request.target = request.path = "/api/v1/imports/csv/relations";
  request.headers.add("x-session-id", kSessionId);
  request.headers.add("content-type", "multipart/form-data; boundary=B");
  request.body = body;
  request.peer_address = "127.0.0.1";
  long syncs_before = g_syncs.load();
  auto started = Clock::now();
  http::Response response = router->handle(request);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  syncs = g_syncs.load() - syncs_before;
  std::string want = fmt::format(R"({{"imported":{},"skipped":0,"errors":[],"dry_run":false}})", rows);
  if (response.status != 200 || response.body != want) {
    std::fprintf(stderr, "import answered %d: %.200s\n", response.status, response.body.c_str());
    return 0;
  }
  return static_cast<double>(rows) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  log::init("warn");
  install_sync_counter();
  std::string csv;
  auto rows = relations_that_fit(csv);
  const std::string body = kHead + csv + kTail;
  std::printf("== %zu relations, a form of %zu bytes (limit %zu)\n", rows.size(), body.size(), kBodyLimit);

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-import-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  double best_bare = 0;
  double best_import = 0;
  long syncs = 0;
  for (int run = 0; run < runs; ++run) {
    auto bare = fresh_database(dir / fmt::format("bare-{}.db", run));
    auto books = fresh_database(dir / fmt::format("import-{}.db", run));
    if (!bare || !books || !add_bench_user(books->pool())) return 1;
    best_bare = std::max(best_bare, bare_rate(bare->pool(), rows));
    best_import = std::max(best_import, import_rate(*books, body, rows.size(), syncs));
  }
  std::printf("%-52s %9.0f rows/s  %6.1f ms for the file\n", "bare SQLite, one prepared insert, one transaction",
              best_bare, best_bare > 0 ? 1000.0 * rows.size() / best_bare : 0.0);
  std::printf("%-52s %9.0f rows/s  %6.1f ms for the file\n", "import route, batches of 1,000, savepoint per row",
              best_import, best_import > 0 ? 1000.0 * rows.size() / best_import : 0.0);
  double share = best_bare > 0 ? best_import / best_bare : 0;
  std::printf("\nimport rate / bare rate: %5.2f   (target >= 0.50)\n", share);
  std::printf("disk syncs before the import answered: %ld (%zu batches)\n", syncs, (rows.size() + 999) / 1000);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return best_bare > 0 && best_import > 0 ? 0 : 1;
}
