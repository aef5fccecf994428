// An office's load on the real binary over loopback, and a page of ledger entries as the books
// grow.
//
//   build/bench/office_mix_bench mix [seconds=300] [clients=64] [reports=1] [binary]
//   build/bench/office_mix_bench pages [binary]
//
// mix: session clients (one user and session each) over ten companies, each company starting
// with 4,000 lines; every client keeps its connection and sends, in turn, two bookings
// (POST /api/v1/journals/book), a page of the company's bookings, the trial balance and the
// profit and loss of the year (reports=0: the bookings and the page only). Prints the requests a
// second of every 30 s, the last bucket against the first (target: at least 85 %), the answers per
// kind with their median time, and the lines each company holds at the end.
//
// pages: the first, middle and last page of 50 of each paged list (the ledger entries of one
// account, the booking list, the client portal's list, the audit log), on books of 10,000 and of
// 1,000,000 lines of one year over 200 accounts with an audit entry per booking, with the
// statistics a limited analysis writes after a bulk write; the median of 21 requests each, and
// the ratio of the two sizes (target: ledger entries within 10 ms at 1,000,000 lines).
//
// binary: the server to run (default: this build's), so that two builds run the same load.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "e2e/server_process.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/temp_dir.h"
#include "users/credential_store.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCompanies = 10;
constexpr int kBucketSeconds = 30;

int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local.tm_year + 1900;
}

const int kYear = current_year();

std::string session_of(int user) {
  return fmt::format("office-session-{:04}-0123456789abcdef", user);
}

[[noreturn]] void failed(const std::string& what) {
  std::fprintf(stderr, "office_mix_bench: %s\n", what.c_str());
  std::exit(1);
}

// The real binary in a folder of its own; its database is folder/data/mendavor.db.
struct Server {
  testing::TempDir folder;
  std::uint16_t port = testing::free_port();
  std::unique_ptr<testing::ServerProcess> process;

  explicit Server(const std::string& binary) { start(binary); }
  void start(const std::string& binary) {
    process = std::make_unique<testing::ServerProcess>(
        folder.path(), std::map<std::string, std::string>{{"PORT", std::to_string(port)}, {"MENDAVOR_LOG", "warn"}},
        binary);
    if (!process->wait_until_listening(port, std::chrono::seconds(120))) failed("the server did not start");
  }
  void restart(const std::string& binary) {
    process->stop();
    start(binary);
  }
  std::string database() const { return (folder / "data" / "mendavor.db").string(); }
};

bool run_sql(storage::Pool& pool, const std::string& sql) {
  auto done = pool.execute_batch(sql);
  if (!done) std::fprintf(stderr, "%s\n", done.error().message().c_str());
  return static_cast<bool>(done);
}

// `bookings` bookings of four lines over `accounts` accounts, dated over the year, added by SQLite
// itself from a counter, ids after `first_id`.
std::string bookings_sql(std::string_view company, int first_id, int bookings, int accounts) {
  return fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT {1} UNION ALL SELECT i + 1 FROM n WHERE i < {1} + {2} - 1) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "SELECT '{0}', i, 'MEM', 'Memoriaal ' || i, i % 12 + 1, {4}, printf('{4}-%02d-%02d', i % 12 + 1, i % 28 + 1) "
      "FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT {1} UNION ALL SELECT i + 1 FROM n WHERE i < {1} + {2} - 1) "
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, booking_date) "
      "SELECT '{0}', i, nr, printf('%d', 4000 + (i * 7 + nr * 13) % {3}), printf('{4}-%02d-%02d', i % 12 + 1, "
      "i % 28 + 1), 'regel', printf('%d.%02d', 10 + i % 90, i % 100), CASE nr % 2 WHEN 1 THEN 'Debit' ELSE 'Credit' "
      "END, printf('{4}-%02d-%02d', i % 12 + 1, i % 28 + 1) "
      "FROM n, (SELECT 1 AS nr UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4);"
      "INSERT OR REPLACE INTO sequences (company_id, name, value) VALUES ('{0}', 'transaction_id', {1} + {2});",
      company, first_id, bookings, accounts, kYear);
}

// The memorial journal, `accounts` accounts from 4000 on (the first half profit and loss) and the
// accounts the mix books on.
std::string ledger_sql(std::string_view company, int accounts) {
  return fmt::format(
      "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
      "VALUES ('{0}', 'MEM', 'Memoriaal', 'Memorial');"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {1} - 1) "
      "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) "
      "SELECT '{0}', printf('%d', 4000 + i), 'Rekening ' || i, CASE WHEN i < {1} / 2 THEN 'ProfitLoss' ELSE "
      "'Balance' END FROM n;",
      company, accounts);
}

// A user of group `group` in `company` with the session session_of(user).
std::string user_sql(int user, std::string_view company, std::string_view group) {
  return fmt::format(
      "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u{0}', 'user{0}', 'x', 'U', "
      "'{2}');"
      "INSERT INTO user_groups (company_id, user_id, group_id) SELECT '{1}', 'u{0}', id FROM groups "
      "WHERE company_id = '{1}' AND name = '{2}';"
      "INSERT INTO user_companies (user_id, company_id) VALUES ('u{0}', '{1}');"
      "INSERT INTO sessions (id, user_id, expires_at) VALUES ('{3}', 'u{0}', '2999-01-01T00:00:00+00:00');",
      user, company, group, users::session_digest(session_of(user)));
}

struct Answer {
  int status = 0;
  double ms = 0;
  std::string body;
};

Answer request(testing::RawClient& client, const std::string& bytes) {
  auto started = Clock::now();
  auto answer = client.send(bytes) ? client.read_response() : std::nullopt;
  Answer result;
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (answer) {
    result.status = answer->status;
    result.body = std::move(answer->body);
  }
  return result;
}

std::string get(std::string_view target, int user) {
  return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nx-session-id: {}\r\n\r\n", target, session_of(user));
}

std::string post_json(std::string_view target, int user, const std::string& body) {
  return fmt::format(
      "POST {} HTTP/1.1\r\nHost: x\r\nx-session-id: {}\r\nContent-Type: application/json\r\nContent-Length: {}"
      "\r\n\r\n{}",
      target, session_of(user), body.size(), body);
}

// ---- the mix

enum Kind { kBooking, kList, kTrialBalance, kProfitLoss, kKinds };
const char* const kKindNames[kKinds] = {"booking", "booking list", "trial balance", "profit and loss"};

struct Tally {
  std::mutex mutex;
  std::vector<long> per_bucket;
  std::vector<std::vector<double>> bucket_ms[kKinds];  // per kind, per bucket
  std::vector<double> ms[kKinds];
  long failed[kKinds] = {};
};

std::string booking_body(std::string_view company, long counter) {
  const int month = static_cast<int>(counter % 12 + 1);
  const std::string date = fmt::format("{}-{:02}-{:02}", kYear, month, counter % 28 + 1);
  const std::string amount = fmt::format("{}.{:02}", 100 + counter % 900, counter % 100);
  const int debit = 4000 + static_cast<int>(counter % 50);
  const int credit = 4050 + static_cast<int>(counter / 50 % 50);
  return fmt::format(
      R"({{"company_id":"{0}","id":0,"journal_id":"MEM","description":"Mix {1}","period_number":{2},)"
      R"("fiscal_year":{3},"date":"{4}","lines":[)"
      R"({{"line_nr":1,"account_id":"{5}","effective_date":"{4}","description":"kosten","amount":"{6}","debit_credit":"Debit"}},)"
      R"({{"line_nr":2,"account_id":"{7}","effective_date":"{4}","description":"tegen","amount":"{6}","debit_credit":"Credit"}}]}})",
      company, counter, month, kYear, date, debit, amount, credit);
}

std::string mix_request(Kind kind, int user, std::string_view company, long counter) {
  switch (kind) {
    case kBooking: return post_json("/api/v1/journals/book?force=true", user, booking_body(company, counter));
    case kList: return get(fmt::format("/api/v1/transactions?company_id={}&page=1&per_page=50", company), user);
    case kTrialBalance:
      return get(fmt::format("/api/v1/reports/trial-balance?company_id={}&fiscal_year={}", company, kYear), user);
    case kProfitLoss:
      return get(fmt::format("/api/v1/reports/profit-loss?company_id={}&fiscal_year={}", company, kYear), user);
    case kKinds: break;
  }
  return {};
}

// Two bookings in five requests, the list, and the two reports (or, without them, two bookings
// and the list).
Kind kind_of_turn(long turn, bool reports) {
  static const Kind kWithReports[] = {kBooking, kList, kBooking, kTrialBalance, kProfitLoss};
  static const Kind kWithout[] = {kBooking, kList, kBooking};
  return reports ? kWithReports[turn % 5] : kWithout[turn % 3];
}

void run_client(std::uint16_t port, int user, bool reports, Clock::time_point started, Clock::time_point until,
                Tally& tally) {
  const std::string company = fmt::format("c{}", user % kCompanies);
  std::unique_ptr<testing::RawClient> client;
  long counter = static_cast<long>(user) * 10'000'000;
  for (long turn = user; Clock::now() < until; ++turn) {
    if (!client) client = std::make_unique<testing::RawClient>(port, std::chrono::seconds(120));
    const Kind kind = kind_of_turn(turn, reports);
    Answer answer = request(*client, mix_request(kind, user, company, ++counter));
    const auto bucket = static_cast<std::size_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count() / kBucketSeconds);
    std::lock_guard lock(tally.mutex);
    if (answer.status >= 200 && answer.status < 300) {
      if (bucket < tally.per_bucket.size()) {
        ++tally.per_bucket[bucket];
        tally.bucket_ms[kind][bucket].push_back(answer.ms);
      }
      tally.ms[kind].push_back(answer.ms);
    } else {
      if (tally.failed[kind]++ == 0) {
        std::fprintf(stderr, "%s answered %d: %.300s\n", kKindNames[kind], answer.status, answer.body.c_str());
      }
      client.reset();
    }
  }
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ten companies of 1,000 bookings of four lines over 100 accounts, and `clients` bookkeepers,
// each in one of them.
void prepare_office(Server& server, int clients, const std::string& binary) {
  auto books = ledger::open_books("sqlite:" + server.database());
  if (!books) failed("open the books");
  auto& pool = books->pool();
  std::string sql = user_sql(0, "default", "Admin");
  if (!run_sql(pool, sql)) failed("the administrator");
  for (int c = 0; c < kCompanies; ++c) {
    testing::RawClient client(server.port, std::chrono::seconds(60));
    Answer created =
        request(client, post_json("/api/v1/companies", 0, fmt::format(R"({{"id":"c{0}","name":"Bedrijf {0}"}})", c)));
    if (created.status != 200) failed(fmt::format("company c{}: {} {}", c, created.status, created.body));
    auto tx = pool.begin();
    if (!tx || !tx->execute_batch(ledger_sql(fmt::format("c{}", c), 100)) ||
        !tx->execute_batch(bookings_sql(fmt::format("c{}", c), 1, 1000, 100)) || !tx->commit()) {
      failed(fmt::format("the books of c{}", c));
    }
  }
  for (int user = 1; user <= clients; ++user) {
    if (!run_sql(pool, user_sql(user, fmt::format("c{}", user % kCompanies), "Boekhouder"))) failed("a user");
  }
  // A start on books that grew by a bulk write: the server analyses them as it would after one.
  server.restart(binary);
}

std::int64_t lines_of(const Server& server, int company) {
  auto books = ledger::open_books("sqlite:" + server.database());
  if (!books) return -1;
  return books->pool()
      .fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1", {fmt::format("c{}", company)})
      .value_or(-1);
}

int run_mix(int seconds, int clients, bool reports, const std::string& binary) {
  Server server(binary);
  prepare_office(server, clients, binary);
  const std::size_t buckets = static_cast<std::size_t>((seconds + kBucketSeconds - 1) / kBucketSeconds);
  Tally tally;
  tally.per_bucket.assign(buckets, 0);
  for (auto& per_kind : tally.bucket_ms) per_kind.resize(buckets);
  std::printf("== %d session clients over %d companies for %d s, %s\n", clients, kCompanies, seconds,
              reports ? "40 % bookings, 20 % booking list, 20 % trial balance, 20 % profit and loss"
                      : "2/3 bookings, 1/3 booking list (no reports)");
  std::fflush(stdout);
  const auto started = Clock::now();
  const auto until = started + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int user = 1; user <= clients; ++user) {
    threads.emplace_back(run_client, server.port, user, reports, started, until, std::ref(tally));
  }
  for (auto& thread : threads) thread.join();

  std::printf("\n%10s %12s   p50 ms:", "seconds", "requests/s");
  for (const char* name : kKindNames) std::printf(" %16s", name);
  std::printf("\n");
  for (std::size_t b = 0; b < buckets; ++b) {
    std::printf("%4zu-%-5zu %12.1f          ", b * kBucketSeconds, (b + 1) * kBucketSeconds,
                tally.per_bucket[b] / static_cast<double>(kBucketSeconds));
    for (const auto& per_kind : tally.bucket_ms) std::printf(" %16.1f", median_of(per_kind[b]));
    std::printf("\n");
  }
  if (buckets > 1 && tally.per_bucket.front() > 0) {
    std::printf("last 30 s against the first: %.1f %% (target >= 85 %%)\n",
                100.0 * tally.per_bucket.back() / tally.per_bucket.front());
  }
  std::printf("\n%-16s %10s %8s %10s\n", "kind", "answers", "failed", "p50 ms");
  for (int kind = 0; kind < kKinds; ++kind) {
    std::printf("%-16s %10zu %8ld %10.1f\n", kKindNames[kind], tally.ms[kind].size(), tally.failed[kind],
                median_of(tally.ms[kind]));
  }
  server.process->stop();
  std::printf("\nlines per company at the end:");
  for (int c = 0; c < kCompanies; ++c) std::printf(" %lld", static_cast<long long>(lines_of(server, c)));
  std::printf("\n");
  return 0;
}

// ---- the pages

// Milliseconds of the median of 21 requests of `target`, after one to warm the caches.
double median_ms(const Server& server, const std::string& target) {
  testing::RawClient client(server.port, std::chrono::seconds(60));
  std::vector<double> runs;
  for (int run = 0; run <= 21; ++run) {
    Answer answer = request(client, get(target, 0));
    if (answer.status != 200) failed(fmt::format("{} answered {}: {:.300}", target, answer.status, answer.body));
    if (run > 0) runs.push_back(answer.ms);
  }
  return median_of(runs);
}

// The lists that page, each with the query of one page of 50 (the page number follows).
struct PagedList {
  const char* name;
  std::string target;
};

std::vector<PagedList> paged_lists() {
  return {
      {"ledger entries",
       fmt::format("/api/v1/ledger/entries?company_id=default&id=4007&fiscal_year={}&per_page=50", kYear)},
      {"booking list", "/api/v1/transactions?company_id=default&per_page=50"},
      {"client portal", "/api/v1/client/transactions?company_id=default&per_page=50"},
      {"audit log", "/api/v1/audit?company_id=default&per_page=50"},
  };
}

constexpr int kPageKinds = 3;
const char* const kPageKindNames[kPageKinds] = {"first", "middle", "last"};

using PageTimes = std::vector<std::array<double, kPageKinds>>;  // per list, per kind of page

// The number of pages of 50 that the first page's `total` gives.
long pages_of(const Server& server, const std::string& target) {
  testing::RawClient client(server.port, std::chrono::seconds(60));
  Answer answer = request(client, get(target + "&page=1", 0));
  const std::size_t at = answer.body.find("\"total\":");
  if (answer.status != 200 || at == std::string::npos) failed(fmt::format("{}: {:.300}", target, answer.body));
  const long total = std::atol(answer.body.c_str() + at + 8);
  return std::max(1L, (total + 49) / 50);
}

// One year of `lines` lines over 200 accounts, and one audit entry per booking, one a minute.
PageTimes page_times(int lines, const std::string& binary) {
  Server server(binary);
  {
    auto books = ledger::open_books("sqlite:" + server.database());
    if (!books) failed("open the books");
    auto& pool = books->pool();
    const int bookings = lines / 4;
    // The lines are added up once, as a bulk writer does, not a trigger program per line.
    if (!run_sql(pool, user_sql(0, "default", "Admin") + ledger_sql("default", 200)) ||
        !run_sql(pool, "BEGIN; INSERT INTO period_account_totals_deferred VALUES ('default');" +
                           bookings_sql("default", 1, bookings, 200) +
                           "DELETE FROM period_account_totals_deferred; DELETE FROM period_account_totals_complete;"
                           "INSERT INTO period_account_totals_complete (id, added_up_at) VALUES (1, 'now');"
                           "DELETE FROM booking_review_counts_complete;"
                           "INSERT INTO booking_review_counts_complete (id, counted_at) VALUES (1, 'now'); COMMIT;") ||
        !run_sql(pool, fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                                   "INSERT INTO audit_log (company_id, timestamp, user_id, action, entity_type, "
                                   "entity_id) SELECT 'default', datetime('{}-01-01', '+' || i || ' minutes'), 'u0', "
                                   "'POST', 'transaction', i FROM n;",
                                   bookings, kYear)) ||
        !run_sql(pool, "PRAGMA analysis_limit = 400; ANALYZE transactions; ANALYZE transaction_lines;")) {
      failed("the books");
    }
  }
  server.restart(binary);
  PageTimes times;
  for (const PagedList& list : paged_lists()) {
    const long last = pages_of(server, list.target);
    const long pages[kPageKinds] = {1, std::max(1L, last / 2), last};
    auto& row = times.emplace_back();
    for (int kind = 0; kind < kPageKinds; ++kind) {
      row[kind] = median_ms(server, list.target + fmt::format("&page={}", pages[kind]));
    }
  }
  return times;
}

int run_pages(const std::string& binary) {
  std::printf("== a page of 50 of each list, one year over 200 accounts, an audit entry per booking (median of 21)\n");
  std::fflush(stdout);
  const PageTimes small = page_times(10'000, binary);
  const PageTimes large = page_times(1'000'000, binary);
  std::printf("%-16s %-7s %14s %14s %8s\n", "list", "page", "10,000 lines", "1,000,000", "ratio");
  const std::vector<PagedList> lists = paged_lists();
  for (std::size_t list = 0; list < lists.size(); ++list) {
    for (int kind = 0; kind < kPageKinds; ++kind) {
      std::printf("%-16s %-7s %11.2f ms %11.2f ms %7.1fx\n", lists[list].name, kPageKindNames[kind], small[list][kind],
                  large[list][kind], large[list][kind] / small[list][kind]);
    }
  }
  std::printf(
      "(target: a page of ledger entries within 10 ms at 1,000,000 lines, at most 2x its 10,000-line figure)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "mix";
  if (mode == "pages") return run_pages(argc > 2 ? argv[2] : MENDAVOR_BINARY);
  if (mode != "mix") failed("mode: mix or pages");
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
  const int clients = argc > 3 ? std::atoi(argv[3]) : 64;
  const bool reports = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  return run_mix(seconds, clients, reports, argc > 5 ? argv[5] : MENDAVOR_BINARY);
}
