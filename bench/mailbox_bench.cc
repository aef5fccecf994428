// The received messages in-process, through every layer of the API, beside the same work done
// bare:
//   - GET /api/v1/mailbox/messages (the 200 newest pending among many processed ones), against its
//     statement on one connection, and that statement held to the older (company, status) index,
//     as it ran before the (company, status, received_at) index;
//   - POST /api/v1/mobile-capture of one 10 MiB photo, against the message, attachment and capture
//     rows inserted bare in one transaction.
// Targets: the list at most 1.5 times the bare time, the capture at most 2 times.
//
//   build/bench/mailbox_bench [processed=100000] [runs=5]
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

constexpr std::size_t kPhotoBytes = 10'485'760;
constexpr int kPending = 1'000;

// Messages of company default: `processed` processed ones and kPending pending ones, one a minute.
bool add_messages(sqlite3* db, int processed) {
  // One transaction around all inserts; otherwise SQLite would commit every row separately, which
  // is far slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO mailbox_messages (company_id, imap_uid, sender, subject, received_at, "
                     "attachment_count, status) VALUES ('default', ?1, 'a@b.nl', 'Factuur', "
                     "strftime('%Y-%m-%dT%H:%M:%S+00:00', '2020-01-01', ?2 || ' minutes'), 1, ?3)",
                     -1, &insert, nullptr);
  bool ok = true;
  // With the default 100,000 processed messages there are 101,000 rows and the divisor is 101,000
  // / 1,000 = 101, so rows 101, 202 and so on up to 101,000 become pending: 1,000 in all. The row
  // number is also the offset in minutes, so a higher number means a later message.
  for (int i = 1; ok && i <= processed + kPending; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_int(insert, 2, i);
    // The pending ones spread among the processed ones, so the newest 200 are not all at the end.
    sqlite3_bind_text(insert, 3, i % ((processed + kPending) / kPending) == 0 ? "pending" : "processed", -1,
                      SQLITE_STATIC);
    ok = step_all(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return ok;
}

// The time covers preparing the statement, stepping its rows and finalizing it. The hint is put
// into the SQL text because an index name cannot be a bound parameter; an empty hint leaves the
// choice of index to the planner.
double bare_list_ms(sqlite3* db, std::string_view index_hint) {
  auto started = Clock::now();
  sqlite3_stmt* rows = nullptr;
  const std::string sql = fmt::format(
      "SELECT id, imap_uid, folder, sender, subject, received_at, attachment_count, status, error_message, "
      "created_at FROM mailbox_messages {} WHERE company_id = 'default' AND status = 'pending' "
      "ORDER BY received_at DESC LIMIT 200",
      index_hint);
  sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
  step_all(rows);
  sqlite3_finalize(rows);
  return ms_since(started);
}

double bare_capture_ms(sqlite3* db, const std::string& bytes, int run) {
  auto started = Clock::now();
  // Takes the write lock at the start instead of at the first insert, so any wait for another
  // writer happens here, within the measured time.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* message = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, "
                     "attachment_count, status) VALUES ('default', ?1, 'BARE', 'mobile', 'Mobile capture', "
                     "'2024-01-01 00:00:00', 1, 'pending') RETURNING id",
                     -1, &message, nullptr);
  sqlite3_bind_int(message, 1, run);
  // The first step delivers the RETURNING row. The id must be read while the statement stands on
  // that row, before it is run on to its end, because both following inserts refer to it.
  sqlite3_step(message);
  const sqlite3_int64 id = sqlite3_column_int64(message, 0);
  step_all(message);
  sqlite3_stmt* attachment = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) "
                     "VALUES (?1, 'bon.jpg', 'image/jpeg', ?2)",
                     -1, &attachment, nullptr);
  sqlite3_bind_int64(attachment, 1, id);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the photo, so copying 10 MiB is part of the
  // bare time.
  sqlite3_bind_blob(attachment, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  step_all(attachment);
  sqlite3_stmt* capture = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO mobile_captures (mailbox_message_id, company_id, amount, currency) "
                     "VALUES (?1, 'default', '12,50', 'EUR')",
                     -1, &capture, nullptr);
  sqlite3_bind_int64(capture, 1, id);
  step_all(capture);
  // The commit falls inside the timing, so the cost of making the rows durable counts on the bare
  // side.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(message);
  sqlite3_finalize(attachment);
  sqlite3_finalize(capture);
  return ms_since(started);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0. That leaves just the 1,000 pending messages, as the
  // divisor in add_messages is then 1 and every row matches.
  int processed = argc > 1 ? std::atoi(argv[1]) : 100'000;
  // The lower bound of 1 also guarantees at least one measurement, which the median and the
  // minimum at the end need.
  int runs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 19) : 5;  // within the capture limiter
  log::init("warn");

  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-mailbox-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_bench_user(books->pool())) return 1;
  // A plain connection of its own to the same file, beside the pool. The busy timeout lets it wait
  // up to 5 seconds for a lock held by a pool connection instead of failing at once.
  sqlite3* raw = nullptr;
  if (sqlite3_open((dir / "books.db").c_str(), &raw) != SQLITE_OK) return 1;
  sqlite3_exec(raw, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr);
  if (!add_messages(raw, processed)) return 1;

  api::AppState state{.pool = *books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  const std::string photo(kPhotoBytes, 'x');
  // A multipart body with boundary B: the photo part, then the amount part. The photo consists of
  // the letter x alone, so the boundary cannot occur inside it.
  const std::string form =
      "--B\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"bon.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n" +
      photo + "\r\n--B\r\nContent-Disposition: form-data; name=\"amount\"\r\n\r\n12,50\r\n--B--\r\n";

  std::printf("== %d processed and %d pending messages, a photo of %zu bytes\n", processed, kPending, kPhotoBytes);
  // In the second row both columns hold bare times: `bare` with the planner's own choice and `api`
  // with the older index. A target of 0 means that none is printed.
  struct Figure {
    const char* what;
    std::vector<double> bare, api;
    double target;
  } figures[] = {{"GET /api/v1/mailbox/messages", {}, {}, 1.5},
                 {"  its statement on the (company, status) index", {}, {}, 0},
                 {"POST /api/v1/mobile-capture (10 MiB)", {}, {}, 2.0}};
  bare_list_ms(raw, "");  // warm the page cache and the connections
  if (api_ms(*router, "GET", "/api/v1/mailbox/messages", "") < 0) return 1;
  for (int run = 0; run < runs; ++run) {
    // This one measurement serves as the base of the first two rows, so their ratios can be
    // compared. Both captures below add pending messages that later rounds list too; running all
    // the lists first lets each round compare them over the same rows.
    const double bare = bare_list_ms(raw, "");
    figures[0].bare.push_back(bare);
    figures[0].api.push_back(api_ms(*router, "GET", "/api/v1/mailbox/messages", ""));
    figures[1].bare.push_back(bare);
    // INDEXED BY forces this index; SQLite refuses to prepare the statement if it cannot use it.
    figures[1].api.push_back(bare_list_ms(raw, "INDEXED BY idx_mailbox_messages_company_status"));
    figures[2].bare.push_back(bare_capture_ms(raw, photo, run));
    figures[2].api.push_back(api_ms(*router, "POST", "/api/v1/mobile-capture", "", form));
  }
  bool ok = true;
  for (const Figure& figure : figures) {
    // A negative time marks a failed request. The minimum is checked because the median could hide
    // a single failure among good runs.
    ok = ok && *std::min_element(figure.api.begin(), figure.api.end()) >= 0;
    double bare = median(figure.bare), api = median(figure.api);
    // A ratio of 1.25, for instance, means 5 ms through the API against 4 ms bare. A ratio above
    // the target is only shown and leaves the exit code as it is.
    std::printf("%-48s %9.2f ms   bare %9.2f ms   ratio %6.2f", figure.what, api, bare, api / bare);
    if (figure.target > 0) std::printf(" (target <= %.2f)", figure.target);
    std::printf("\n");
  }
  sqlite3_close(raw);
  router.reset();
  // With an error code passed in, remove_all reports a failure there instead of throwing, so a
  // failed cleanup does not change the result.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
