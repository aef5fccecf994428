// The server of the benchmarks that post an upload over loopback: a child process with a fresh
// database and an administrator's session (bench_books.h), serving until its parent stops it, so
// that its peak resident memory is its own; and the post of one file as a multipart form (curl).
// Header-only, one program each; include after bench_books.h.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "api/api_router.h"
#include "http/server.h"

namespace {

[[noreturn]] void server_failed(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// A child serving on a free loopback port until its parent closes `stop`.
struct BenchServer {
  pid_t pid = -1;
  int port = 0;
  int stop = -1;  // the parent's end of the pipe the child waits on
  std::filesystem::path dir;
};

// Starts the server in `name` under the temporary folder; `prepare` may write more to the books
// (settings, say) before the server starts.
BenchServer start_bench_server(std::string_view name,
                               const std::function<bool(mendavor::storage::Pool&)>& prepare = {}) {
  BenchServer server;
  server.dir = std::filesystem::temp_directory_path() / fmt::format("{}_{}", name, ::getpid());
  std::filesystem::create_directories(server.dir);
  int port_pipe[2];
  int stop_pipe[2];
  if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) server_failed("pipe");
  server.pid = ::fork();
  if (server.pid < 0) server_failed("fork");
  if (server.pid == 0) {
    ::close(stop_pipe[1]);
    auto storage = fresh_database(server.dir / "books.db");
    if (!storage || !add_bench_user(storage->pool()) ||
        !storage->pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id "
                                 "FROM groups WHERE company_id = 'default' AND name = 'Admin'") ||
        (prepare && !prepare(storage->pool()))) {
      ::_exit(3);
    }
    mendavor::api::AppState state{.pool = *storage};
    auto router =
        mendavor::api::api_router(state, *mendavor::api::CorsPolicy::from_env(std::nullopt),
                                  [](mendavor::http::Request&) { return mendavor::http::Response::empty(404); });
    mendavor::http::ServerOptions options;
    options.body_limit = [router](const mendavor::http::Request& head) { return router->body_limit(head); };
    options.read_timeout = std::chrono::seconds(300);
    auto started = mendavor::http::Server::start(options, mendavor::api::as_handler(router));
    if (!started) ::_exit(4);
    int port = (*started)->port();
    if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(5);
    char byte;
    while (::read(stop_pipe[0], &byte, 1) > 0) {
    }
    (*started)->stop();
    ::_exit(0);
  }
  ::close(stop_pipe[0]);
  ::close(port_pipe[1]);
  if (::read(port_pipe[0], &server.port, sizeof server.port) != sizeof server.port) {
    server_failed("the server did not start");
  }
  ::close(port_pipe[0]);
  server.stop = stop_pipe[1];
  return server;
}

// The answer of a post: the HTTP status and the time it took.
struct PostedFile {
  std::string status;
  double seconds = 0;
};

// Posts `bytes` as the one part "file" (named `file_name`) of a multipart form to
// `route_and_query` (below http://127.0.0.1:port) with the bench session; the answer's body is
// left in the server's folder as answer.json. curl streams the form from its file (-T), so that
// the time is the server's, not that of curl reading the whole file before it sends.
PostedFile post_file(const BenchServer& server, std::string_view route_and_query, std::string_view file_name,
                     const std::string& bytes) {
  auto form = server.dir / "form.bin";
  {
    std::FILE* out = std::fopen(form.c_str(), "wb");
    if (out == nullptr) server_failed("form file");
    std::string head =
        fmt::format("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\n\r\n", file_name);
    std::fwrite(head.data(), 1, head.size(), out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fwrite("\r\n--B--\r\n", 1, 9, out);
    std::fclose(out);
  }
  std::string command = fmt::format(
      "curl -s -o {} -w '%{{http_code}}' -H 'x-session-id: {}' -H 'content-type: multipart/form-data; boundary=B' "
      "-H 'Expect:' -X POST -T {} 'http://127.0.0.1:{}{}'",
      (server.dir / "answer.json").string(), kSessionId, form.string(), server.port, route_and_query);
  PostedFile posted;
  auto started = std::chrono::steady_clock::now();
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe)) posted.status += buffer;
    ::pclose(pipe);
  }
  posted.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return posted;
}

// The answer's body of the last post.
std::string last_answer(const BenchServer& server) {
  std::FILE* in = std::fopen((server.dir / "answer.json").c_str(), "rb");
  if (in == nullptr) return {};
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in)) text.append(buffer, n);
  std::fclose(in);
  return text;
}

// Stops the server; its resource use (ru_maxrss: its peak resident memory in KiB).
struct rusage stop_bench_server(const BenchServer& server) {
  ::close(server.stop);
  struct rusage usage {};
  int exit_status = 0;
  ::wait4(server.pid, &exit_status, 0, &usage);
  return usage;
}

}  // namespace
