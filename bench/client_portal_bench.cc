// The client portal in-process, through every layer of the API, beside the same work done bare:
//   - GET /api/v1/client/transactions, a page of 200 bookings with their debit totals (first and
//     a middle page), against its three statements (count, page, debit lines) on one connection;
//   - POST /api/v1/client/upload of one 25 MiB file, against inserting the message and its blob
//     bare in one transaction.
// Targets: the list at most 1.5 times the bare time, the upload at most 2 times.
//
//   build/bench/client_portal_bench [bookings=100000] [runs=5]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "core/log.h"

#include "bench_books.h"
#include "bench_requests.h"

using namespace mendavor;
using Clock = BenchClock;

namespace {

// 25 * 1,048,576 bytes, the 25 MiB that the upload figure names.
constexpr std::size_t kFileBytes = 26'214'400;

// The list's three statements for one page, bare: the count, the page, the page's Debit lines.
double bare_list_ms(sqlite3* db, int page) {
  // The clock starts before the statements are prepared and is read after they are finalized, so
  // the bare time includes compiling the SQL on every call.
  auto started = Clock::now();
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM transactions WHERE company_id = 'default'", -1, &count, nullptr);
  step_all(count);
  sqlite3_prepare_v2(db,
                     "SELECT id, date, journal_id, description, is_private FROM transactions WHERE company_id = "
                     "'default' ORDER BY date DESC, id DESC LIMIT 200 OFFSET ?1",
                     -1, &rows, nullptr);
  // Pages count from 1: page 1 skips 0 rows and page 250 skips 49,800. The cast comes before the
  // multiplication, so the offset is computed in 64 bits.
  sqlite3_bind_int64(rows, 1, static_cast<sqlite3_int64>(page - 1) * 200);
  std::string in;
  // Joins the page's ids as "7,6,5" for the IN list below. They are integers read from the
  // database, so they need no quoting. A page without rows gives IN (), which SQLite accepts as an
  // empty list.
  while (sqlite3_step(rows) == SQLITE_ROW)
    in += (in.empty() ? "" : ",") + std::to_string(sqlite3_column_int64(rows, 0));
  sqlite3_stmt* lines = nullptr;
  sqlite3_prepare_v2(db,
                     fmt::format("SELECT transaction_id, amount FROM transaction_lines WHERE company_id = 'default' "
                                 "AND debit_credit = 'Debit' AND transaction_id IN ({})",
                                 in)
                         .c_str(),
                     -1, &lines, nullptr);
  step_all(lines);
  sqlite3_finalize(count);
  sqlite3_finalize(rows);
  sqlite3_finalize(lines);
  return ms_since(started);
}

// Inserts the message first and its blob second, because the attachment row needs the message's
// rowid. The commit falls inside the measured time, and `run` gives each message its own imap_uid.
double bare_upload_ms(sqlite3* db, const std::string& bytes, int run) {
  auto started = Clock::now();
  // IMMEDIATE takes the write lock here rather than at the first insert.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* message = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO mailbox_messages (company_id, imap_uid, folder, received_at, attachment_count, "
                     "source) VALUES ('default', ?1, 'BARE', '2024-01-01 00:00:00', 1, 'client_upload')",
                     -1, &message, nullptr);
  sqlite3_bind_int(message, 1, run);
  step_all(message);
  sqlite3_stmt* attachment = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO mailbox_attachments (message_id, filename, bytes) VALUES (?1, 'a.pdf', ?2)", -1,
                     &attachment, nullptr);
  // Must be read after the message insert has run and before the connection inserts anything else,
  // or the attachment would point at another row.
  sqlite3_bind_int64(attachment, 1, sqlite3_last_insert_rowid(db));
  // SQLITE_TRANSIENT has SQLite copy the whole file before the insert, and that copy counts in the
  // bare time.
  sqlite3_bind_blob(attachment, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  step_all(attachment);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(message);
  sqlite3_finalize(attachment);
  return ms_since(started);
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100'000;
  // The lower bound of 1 also catches text that atoi reads as 0, so every figure has at least one
  // sample for the minimum and the median.
  int runs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 19) : 5;  // within the upload limiter
  log::init("warn");

  // mkdtemp writes the final name over the six X's in place, so the pattern has to be a mutable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-portal-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_bench_user(books->pool()) || !add_sales_books(books->pool(), bookings)) return 1;
  sqlite3* raw = nullptr;
  if (sqlite3_open((dir / "books.db").c_str(), &raw) != SQLITE_OK) return 1;
  // The bare connection shares the file with the pool, so it waits up to five seconds for a lock
  // instead of failing at once.
  sqlite3_exec(raw, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr);

  api::AppState state{.pool = *books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  // Half the number of 200-row pages: 100,000 bookings fill 500 pages, so this is page 250. Below
  // 400 bookings the division gives 0 and page 1 is used.
  const int middle = std::max(1, bookings / 400);
  const std::string file(kFileBytes, 'x');
  // Built once, outside the measured calls, with B as the multipart boundary.
  const std::string form =
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n\r\n" + file + "\r\n--B--\r\n";

  std::printf("== %d bookings of two lines, pages of 200, a file of %zu bytes\n", bookings, kFileBytes);
  // One printed line with its samples in run order. The loop below addresses the three figures by
  // position, so their order must match it.
  struct Figure {
    const char* what;
    std::vector<double> bare, api;
    double target;
  } figures[] = {{"GET /api/v1/client/transactions (page 1)", {}, {}, 1.5},
                 {"GET /api/v1/client/transactions (middle page)", {}, {}, 1.5},
                 {"POST /api/v1/client/upload (25 MiB)", {}, {}, 2.0}};
  bare_list_ms(raw, 1);  // warm the page cache and the connections
  if (api_ms(*router, "GET", "/api/v1/client/transactions", "per_page=200") < 0) return 1;
  // Bare and API calls alternate within each run, so a slow spell of the machine touches both
  // sides.
  for (int run = 0; run < runs; ++run) {
    figures[0].bare.push_back(bare_list_ms(raw, 1));
    figures[0].api.push_back(api_ms(*router, "GET", "/api/v1/client/transactions", "per_page=200"));
    figures[1].bare.push_back(bare_list_ms(raw, middle));
    figures[1].api.push_back(
        api_ms(*router, "GET", "/api/v1/client/transactions", fmt::format("per_page=200&page={}", middle)));
    figures[2].bare.push_back(bare_upload_ms(raw, file, run));
    figures[2].api.push_back(api_ms(*router, "POST", "/api/v1/client/upload", "", form));
  }
  bool ok = true;
  for (const Figure& figure : figures) {
    // A negative sample marks a failed request. Samples of 12.1, -1 and 11.8 have minimum -1, so a
    // single failure makes the exit code 1, though the figures are still printed.
    ok = ok && *std::min_element(figure.api.begin(), figure.api.end()) >= 0;
    double bare = median(figure.bare), api = median(figure.api);
    // The target is only printed; a ratio above it does not change the exit code.
    std::printf("%-48s %9.2f ms   bare %9.2f ms   ratio %5.2f (target <= %.2f)\n", figure.what, api, bare, api / bare,
                figure.target);
  }
  sqlite3_close(raw);
  router.reset();
  std::error_code ec;
  // With the error_code overload, a failed removal neither throws nor changes the result.
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
