// Soak of the write-ahead log: session clients of a mixed load against a server on loopback for a
// set time, sampling the size of the log file every 100 ms. Each client keeps its connection and
// sends, in turn, a booking (POST /api/v1/journals/book), the account list, a page of bookings
// and the trial balance of 2024, so that read transactions never stop while bookings commit.
//
//   build/bench/wal_soak_bench [seconds=600] [clients=64] [settle_seconds=10]
//
// Prints a progress line every 10 s, then the answers per kind, the largest log file during the
// load (target: at most 64 MiB) and its size once the server has been quiet for settle_seconds
// (target: back to at most 16 MiB, the size the pool cuts it to).
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "core/log.h"
#include "http/front_end.h"
#include "http/raw_client.h"
#include "http/server.h"
#include "storage/pool.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Kind {
  const char* name;
  std::atomic<long> answered{0};
  std::atomic<long> failed{0};  // not 2xx, or no answer
};

Kind g_kinds[4] = {{"booking"}, {"account list"}, {"bookings page"}, {"trial balance"}};

std::string booking_request(long counter) {
  int month = static_cast<int>(counter % 12 + 1);
  std::string date = fmt::format("2024-{:02}-{:02}", month, counter % 28 + 1);
  std::string amount = fmt::format("{}.{:02}", 100 + counter / 100, counter % 100);
  std::string body = fmt::format(
      R"({{"company_id":"default","id":0,"journal_id":"MEM","description":"Soak {}","period_number":{},)"
      R"("fiscal_year":2024,"date":"{}","lines":[)"
      R"({{"line_nr":1,"account_id":"4000","effective_date":"{}","description":"kosten","amount":"{}","debit_credit":"Debit"}},)"
      R"({{"line_nr":2,"account_id":"1600","effective_date":"{}","description":"crediteur","amount":"{}","debit_credit":"Credit"}}]}})",
      counter, month, date, date, amount, date, amount);
  return fmt::format(
      "POST /api/v1/journals/book HTTP/1.1\r\nHost: x\r\nx-session-id: {}\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      kSessionId, body.size(), body);
}

std::string read_request(int kind) {
  static const char* const kTargets[] = {
      "",
      "/api/v1/ledger?company_id=default&per_page=100",
      "/api/v1/transactions?company_id=default&page=1&per_page=50",
      "/api/v1/reports/trial-balance?company_id=default&fiscal_year=2024",
  };
  return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nx-session-id: {}\r\n\r\n", kTargets[kind], kSessionId);
}

// One client: its own connection, kept alive (opened again when the server ends it).
void run_client(std::uint16_t port, int index, Clock::time_point until) {
  std::unique_ptr<testing::RawClient> client;
  long counter = static_cast<long>(index) * 10'000'000;
  for (int turn = index; Clock::now() < until; ++turn) {
    if (!client) client = std::make_unique<testing::RawClient>(port, std::chrono::seconds(60));
    const int kind = turn % 4;
    std::string request = kind == 0 ? booking_request(++counter) : read_request(kind);
    auto answer = client->send(request) ? client->read_response() : std::nullopt;
    if (answer && answer->status >= 200 && answer->status < 300) {
      ++g_kinds[kind].answered;
    } else {
      if (g_kinds[kind].failed++ == 0 && answer) {
        std::fprintf(stderr, "%s answered %d: %.200s\n", g_kinds[kind].name, answer->status, answer->body.c_str());
      }
      client.reset();
    }
  }
}

// The memorial journal and the two accounts the bookings use.
bool add_booking_ledger(storage::Pool& pool) {
  return pool.execute(
             "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
             "VALUES ('default', 'MEM', 'Memoriaal', 'Memorial')") &&
         pool.execute(
             "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
             "('default', '4000', 'Kosten', 'ProfitLoss'), ('default', '1600', 'Crediteuren', 'Balance')");
}

std::uintmax_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

long answered_so_far() {
  long total = 0;
  for (const Kind& kind : g_kinds) total += kind.answered.load();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 64;
  const int settle_seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-wal-soak-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  const auto database = dir / "soak.db";
  const auto log_file = dir / "soak.db-wal";
  auto books = fresh_database(database);
  if (!books || !add_bench_user(books->pool()) || !add_booking_ledger(books->pool())) return 1;

  api::AppState state{.pool = *books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  // The clients share one session, which makes them one caller to the server; sixty-four staff
  // members would be as many callers, each served beside the others, so their requests get all
  // the handler threads here (16, as a 16-core machine has), and read transactions overlap.
  http::ServerOptions options;
  options.handler_threads = 16;
  options.threads_per_caller = 16;
  auto server = http::Server::start(options, http::with_security_headers(api::as_handler(router)));
  if (!server) return 1;

  std::printf("== %d clients for %d s, the log file sampled every 100 ms\n", clients, seconds);
  const auto started = Clock::now();
  const auto until = started + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) threads.emplace_back(run_client, (*server)->port(), i, until);

  std::uintmax_t largest = 0;
  for (int tick = 1; Clock::now() < until; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto size = file_size_or_zero(log_file);
    largest = std::max(largest, size);
    if (tick % 100 == 0) {
      std::printf("%5.0f s  %9ld answers  log %8.1f MiB  (largest %8.1f MiB)\n",
                  std::chrono::duration<double>(Clock::now() - started).count(), answered_so_far(), size / kMiB,
                  largest / kMiB);
      std::fflush(stdout);
    }
  }
  for (auto& thread : threads) thread.join();
  const double load_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  largest = std::max(largest, file_size_or_zero(log_file));
  const auto at_end = file_size_or_zero(log_file);

  std::this_thread::sleep_for(std::chrono::seconds(settle_seconds));
  const auto settled = file_size_or_zero(log_file);

  std::printf("\n%-16s %10s %10s %8s\n", "kind", "answers", "per s", "failed");
  for (const Kind& kind : g_kinds) {
    std::printf("%-16s %10ld %10.1f %8ld\n", kind.name, kind.answered.load(), kind.answered.load() / load_seconds,
                kind.failed.load());
  }
  std::printf("\ndatabase file after the load:              %8.1f MiB\n", file_size_or_zero(database) / kMiB);
  std::printf("largest log file during the load:          %8.1f MiB   (target <= 64 MiB)\n", largest / kMiB);
  std::printf("log file when the load ended:              %8.1f MiB\n", at_end / kMiB);
  std::printf("log file %2d s after the load:              %8.1f MiB   (target <= 16 MiB)\n", settle_seconds,
              settled / kMiB);

  (*server)->stop();
  server->reset();
  router.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
