// Timing helpers of the in-process API benchmarks: a stopwatch, a bare statement run to its end,
// and one request through the whole router as the bench user (bench_books.h). Header-only.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "api/api_router.h"

#include "bench_books.h"

namespace {

using BenchClock = std::chrono::steady_clock;

double ms_since(BenchClock::time_point started) {
  return std::chrono::duration<double, std::milli>(BenchClock::now() - started).count();
}

// Steps the statement through all its rows and resets it; whether it ended without an error.
bool step_all(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

// Milliseconds of one request through the API (a body is sent as a form with boundary B);
// negative when it does not answer 200.
double api_ms(const mendavor::api::ApiRouter& router, std::string method, std::string path, std::string query,
              std::string body = {}) {
  mendavor::http::Request request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  request.target = request.path + "?" + request.query;
  request.headers.add("x-session-id", kSessionId);
  if (!body.empty()) request.headers.add("content-type", "multipart/form-data; boundary=B");
  request.body = std::move(body);
  request.peer_address = "127.0.0.1";
  auto started = BenchClock::now();
  mendavor::http::Response response = router.handle(request);
  double ms = ms_since(started);
  if (response.status != 200) {
    std::fprintf(stderr, "%s answered %d: %.200s\n", request.path.c_str(), response.status, response.body.c_str());
    return -1;
  }
  return ms;
}

}  // namespace
