// Requests per second over HTTP/2 with prior knowledge (h2load -n 200000 -c 10 -m 10) next to
// HTTP/1.1 with keep-alive (wrk, 10 connections) on the same server and routes, in one run:
// GET / (the static index through the file service and the header layers) and an authenticated
// GET /api/v1/groups/permissions (the session lookup and three indexed queries per request).
// Target: HTTP/2 reaches at least 70 % of HTTP/1.1's rate on each route.
//
//   build/bench/http2_bench [wrk seconds=10] [h2load requests=200000]
//
// The server is the binary's handler stack in-process (API router, front end fallback, the
// server-wide headers) on a free loopback port, with the transport's default options.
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

// Runs `command`, echoes its output, and returns the first rate that `scan` finds in a line
// (0 when there is none).
template <class Scan>
double run_for_rate(const std::string& command, Scan scan) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return 0;
  double rate = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::fputs(line, stdout);
    if (rate == 0) rate = scan(line);
  }
  ::pclose(pipe);
  return rate;
}

std::string header_option(const std::string& header) {
  return header.empty() ? "" : "-H '" + header + "' ";
}

double wrk(const std::string& url, const std::string& header, int seconds) {
  return run_for_rate("wrk -t2 -c10 -d" + std::to_string(seconds) + "s " + header_option(header) + url,
                      [](const char* line) {
                        double rate = 0;
                        std::sscanf(line, " Requests/sec: %lf", &rate);
                        return rate;
                      });
}

// h2load prints "finished in 1.23s, 162601.63 req/s, ...".
double h2load(const std::string& url, const std::string& header, int requests) {
  return run_for_rate("h2load -t2 -c10 -m10 -n" + std::to_string(requests) + " " + header_option(header) + url,
                      [](const char* line) {
                        double seconds = 0;
                        double rate = 0;
                        return std::sscanf(line, "finished in %lfs, %lf req/s", &seconds, &rate) == 2 ? rate : 0.0;
                      });
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int requests = argc > 2 ? std::atoi(argv[2]) : 200000;
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-http2-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto storage = fresh_database(dir / "books.db");
  if (!storage || !add_bench_user(storage->pool())) return 1;

  api::AppState state{.pool = *storage};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                http::make_front_end(MENDAVOR_SOURCE_DIR "/static", MENDAVOR_SOURCE_DIR "/docs"));
  http::ServerOptions options;
  options.body_limit = [router](const http::Request& head) { return router->body_limit(head); };
  auto server = http::Server::start(options, http::with_security_headers(api::as_handler(router)));
  if (!server) return 1;

  const std::string base = "http://127.0.0.1:" + std::to_string((*server)->port());
  const std::string session = "x-session-id: " + kSessionId;
  struct Route {
    const char* name;
    std::string url;
    std::string header;
    double http1 = 0;
    double http2 = 0;
  };
  Route routes[] = {{"GET /", base + "/", ""},
                    {"GET /api/v1/groups/permissions", base + "/api/v1/groups/permissions", session}};
  for (Route& route : routes) {
    std::printf("== %s over HTTP/1.1 (wrk)\n", route.name);
    route.http1 = wrk(route.url, route.header, seconds);
    std::printf("== %s over HTTP/2 (h2load)\n", route.name);
    route.http2 = h2load(route.url, route.header, requests);
  }
  std::printf("\n");
  bool ok = true;
  for (const Route& route : routes) {
    double ratio = route.http1 > 0 ? route.http2 / route.http1 : 0;
    std::printf("%-32s HTTP/1.1 %8.0f req/s   HTTP/2 %8.0f req/s   HTTP/2 / HTTP/1.1 %.2f%s\n", route.name, route.http1,
                route.http2, ratio, ratio >= 0.7 ? "" : "  (below the 0.70 target)");
    ok = ok && route.http1 > 0 && route.http2 > 0;
  }

  (*server)->stop();
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
