// Requests per second of an authenticated GET through every layer of the API (security headers,
// tracing, CORS, the session lookup of the gate, the route, the server-wide headers), next to a
// bare answer of the same transport, measured with wrk on loopback in the same run.
//
//   build/bench/api_bench [seconds=5] [connections=32] [threads=2]
//
// The API answers GET /api/v1/groups/permissions for a session of a user listed for no company
// (three indexed queries per request); the bare server answers "ok" to everything.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "api/api_router.h"
#include "core/log.h"
#include "http/front_end.h"
#include "http/server.h"
#include "storage/pool.h"

#include "bench_books.h"

using namespace mendavor;

namespace {

// "Requests/sec:" of a wrk run against `url`; 0 when wrk fails.
double requests_per_second(const std::string& url, const std::string& header, int seconds, int connections,
                           int threads) {
  std::string command = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                        std::to_string(seconds) + "s " + (header.empty() ? "" : "-H '" + header + "' ") + url + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  double rate = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::fputs(line, stdout);
    std::sscanf(line, " Requests/sec: %lf", &rate);
  }
  ::pclose(pipe);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int connections = argc > 2 ? std::atoi(argv[2]) : 32;
  int threads = argc > 3 ? std::atoi(argv[3]) : 2;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-api-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto storage = fresh_database(dir / "books.db");
  if (!storage || !add_bench_user(storage->pool())) return 1;
  const std::string& session_id = kSessionId;

  api::AppState state{.pool = *storage};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  http::ServerOptions options;
  auto api_server = http::Server::start(options, http::with_security_headers(api::as_handler(router)));
  auto bare_server = http::Server::start(options, [](http::Request&) { return http::Response::text(200, "ok"); });
  if (!api_server || !bare_server) return 1;

  const std::string base = "http://127.0.0.1:";
  std::printf("== bare transport answer\n");
  double bare =
      requests_per_second(base + std::to_string((*bare_server)->port()) + "/", "", seconds, connections, threads);
  std::printf("== authenticated GET /api/v1/groups/permissions through all layers\n");
  double api = requests_per_second(base + std::to_string((*api_server)->port()) + "/api/v1/groups/permissions",
                                   "x-session-id: " + session_id, seconds, connections, threads);
  std::printf("\nbare: %.0f req/s   api: %.0f req/s   api/bare: %.2f\n", bare, api, bare > 0 ? api / bare : 0.0);

  (*api_server)->stop();
  (*bare_server)->stop();
  api_server->reset();
  bare_server->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return bare > 0 && api > 0 ? 0 : 1;
}
