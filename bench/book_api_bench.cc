// Bookings per second through POST /api/v1/journals/book over loopback (wrk with bench/book.lua,
// which varies every body), next to the bare repository rate of create_transaction on the same
// kind of database, in one run.
//
//   build/bench/book_api_bench [seconds=5] [connections=8] [threads=2] [bookings=2000]
//
// Each booked request runs the whole road: the layers and the session lookup, the JSON reader,
// the base-currency setting, the near-duplicate search, the booking's write transaction, the five
// check switches and the four posting checks, and the approval rules (none match).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "api/api_router.h"
#include "api/authenticate.h"
#include "core/log.h"
#include "http/front_end.h"
#include "http/server.h"
#include "storage/booking_service.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"

using namespace mendavor;

namespace {

struct WrkFigures {
  double requests_per_second = 0;
  long failed = 0;  // non-2xx answers
};

WrkFigures run_wrk(const std::string& url, const std::string& script, const std::string& header, int seconds,
                   int connections, int threads) {
  std::string command = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                        std::to_string(seconds) + "s -s '" + script + "' -H '" + header + "' " + url + " 2>&1";
  WrkFigures figures;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::fputs(line, stdout);
    std::sscanf(line, " Requests/sec: %lf", &figures.requests_per_second);
    std::sscanf(line, " Non-2xx or 3xx responses: %ld", &figures.failed);
  }
  ::pclose(pipe);
  return figures;
}

std::optional<storage::SqliteStorage> fresh_database(const std::filesystem::path& path) {
  auto storage = storage::open_pool("sqlite:" + path.string());
  if (!storage) return std::nullopt;
  storage::migrate(storage->pool());
  if (!storage::run_seeds(storage->pool(), {})) return std::nullopt;
  return *storage;
}

// create_transaction alone, one booking of two lines after another.
double repository_rate(const storage::SqliteStorage& storage, int n) {
  Transaction t;
  t.company_id = "default";
  t.journal_id = "MEM";
  t.description = "Repository bench";
  t.fiscal_year = 2024;
  t.period_number = 3;
  t.date = *parse_date("2024-03-05");
  for (auto [nr, account, side] : {std::tuple{1, "4000", DebitCredit::Debit}, {2, "1600", DebitCredit::Credit}}) {
    TransactionLine line;
    line.line_nr = nr;
    line.account_id = account;
    line.effective_date = t.date;
    line.description = "line";
    line.amount = *Decimal::parse("121.00");
    line.debit_credit = side;
    t.lines.push_back(line);
  }
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    if (!storage::create_transaction(storage, t)) return 0;
  }
  return n / std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int connections = argc > 2 ? std::atoi(argv[2]) : 8;
  int threads = argc > 3 ? std::atoi(argv[3]) : 2;
  int bookings = argc > 4 ? std::atoi(argv[4]) : 2000;
  log::init("warn");
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "book.lua").string();
  if (!std::filesystem::exists(script)) {
    std::fprintf(stderr, "wrk script not found: %s\n", script.c_str());
    return 1;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-book-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto repository = fresh_database(dir / "repository.db");
  auto served = fresh_database(dir / "books.db");
  if (!repository || !served) return 1;

  const std::string session_id = "bench-session-0123456789abcdef";
  auto& pool = served->pool();
  (void)pool.execute(
      "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u1', 'bench', 'x', 'B', "
      "'Boekhouder')");
  (void)pool.execute(
      "INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id FROM groups "
      "WHERE company_id = 'default' AND name = 'Boekhouder'");
  (void)pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u1', '2999-01-01T00:00:00+00:00')",
                     {api::session_digest(session_id)});

  api::AppState state{.pool = *served};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  auto server = http::Server::start(http::ServerOptions{}, http::with_security_headers(api::as_handler(router)));
  if (!server) return 1;

  std::printf("== create_transaction on a fresh database, %d bookings of 2 lines\n", bookings);
  double bare = repository_rate(*repository, bookings);
  std::printf("== POST /api/v1/journals/book through all layers\n");
  auto api = run_wrk("http://127.0.0.1:" + std::to_string((*server)->port()) + "/api/v1/journals/book", script,
                     "x-session-id: " + session_id, seconds, connections, threads);
  auto stored = pool.fetch_int("SELECT COUNT(*) FROM transactions");
  std::printf("\nrepository: %.0f bookings/s   api: %.0f bookings/s   api/repository: %.2f\n", bare,
              api.requests_per_second, bare > 0 ? api.requests_per_second / bare : 0.0);
  std::printf("stored through the api: %lld, refused: %ld\n", static_cast<long long>(stored.value_or(-1)), api.failed);

  (*server)->stop();
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return bare > 0 && api.requests_per_second > 0 && api.failed == 0 ? 0 : 1;
}
