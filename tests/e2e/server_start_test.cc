/*
 * Runs the real program as a child process and judges it from outside: by its HTTP answers, its
 * exit status, its output and the files it leaves. A test makes a temporary folder, starts a
 * ServerProcess in it, and then waits either for the port to answer or for the process to end. The
 * folder is declared before the process, so the destructor that stops the process runs first. The
 * child gets just the listed settings plus PATH, so the environment of the test runner cannot
 * change a result.
 */
#include <gtest/gtest.h>

#include "e2e/server_process.h"
#include "json/json.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

// Opens a new connection for each call. The reader is told about HEAD because such an answer
// carries no body, whatever its headers say. When no response can be read the caller gets a
// default RawResponse, so its expectations compare fields instead of reading an empty optional.
RawResponse request(std::uint16_t port, std::string_view method, std::string_view target) {
  RawClient client(port);
  client.send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  auto response = client.read_response(method == "HEAD");
  return response.value_or(RawResponse{});
}

// Opens the database file directly, apart from the server. The statement must yield an integer,
// since the result is dereferenced without a check.
std::int64_t count(const std::filesystem::path& db, std::string_view sql) {
  auto storage = ledger::open_books("sqlite:" + db.string());
  return *storage->pool().fetch_int(sql);
}

TEST(ServerStart, ServesTheFrontEndAndSeedsTheDatabaseOnce) {
  TempDir dir;
  std::uint16_t port = free_port();
  std::map<std::string, std::string> environment{
      {"PORT", std::to_string(port)}, {"ADMIN_PASSWORD", "x"}, {"STATIC_DIR", MENDAVOR_SOURCE_DIR "/static"}};
  // Both rounds share one folder, so the second start meets the database that the first one made.
  for (int start = 0; start < 2; ++start) {
    ServerProcess server(dir.path(), environment);
    ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();

    auto index = request(port, "GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.headers.get("cache-control"), "public, max-age=300, must-revalidate");
    EXPECT_EQ(index.headers.get("x-frame-options"), "DENY");
    auto missing = request(port, "GET", "/missing.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "");
    EXPECT_EQ(request(port, "POST", "/index.html").status, 405);
    // The process must end before its database is counted. Zero also shows that it handled SIGTERM
    // itself: death by that signal would be reported as 128 + 15 = 143.
    EXPECT_EQ(server.stop(), 0);
    // The migrations run before the seeds create the companies: the per-company mailbox filter
    // mode joins the 82 default settings at the second start.
    EXPECT_EQ(count(dir / "data" / "mendavor.db", "SELECT COUNT(*) FROM settings WHERE company_id = 'default'"),
              start == 0 ? 82 : 83);
  }
  auto db = dir / "data" / "mendavor.db";
  // The pattern pins the Argon2id version and cost parameters and leaves the salt and hash to the
  // closing wildcard, as those are not predictable.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM users WHERE username = 'admin' AND password_hash LIKE "
                  "'$argon2id$v=19$m=19456,t=2,p=1$%'"),
            1);
  // Still one user after two starts, so the second start did not seed the administrator again.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM users"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "mendavor.log"));
}

// The build lays `static/` and `docs/` beside the program, so no folder setting is needed.
TEST(ServerStart, ServesTheFrontEndAndTheDocsFromBesideTheProgramInAnyFolder) {
  TempDir dir;
  std::uint16_t port = free_port();
  // STATIC_DIR is left out on purpose here; with it set, the lookup beside the program would not
  // be tested.
  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
  EXPECT_EQ(request(port, "GET", "/").status, 200);
  EXPECT_EQ(request(port, "GET", "/docs-raw/index.html").status, 200);
  // The generated API reference: the index, a module page and the OpenAPI document.
  const std::pair<std::string_view, std::string_view> reference[] = {{"/docs-raw/", "text/html"},
                                                                     {"/docs-raw/bank.html", "text/html"},
                                                                     {"/docs-raw/openapi.json", "application/json"}};
  // The type is compared as a prefix, so a parameter such as a charset may follow it. A missing
  // header becomes an empty text, which fails the check.
  for (const auto& [target, type] : reference) {
    auto answer = request(port, "GET", target);
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_TRUE(answer.headers.get("content-type").value_or("").starts_with(type)) << target;
  }
  // The pages cannot have come from the working folder, because it holds no such folder even after
  // they were served.
  EXPECT_FALSE(std::filesystem::exists(dir / "static"));
}

// The route table is read from the program itself, so it must come without a database, a log or
// a listening port: the reference is generated on machines where no server may run.
TEST(ServerStart, ListRoutesPrintsTheRouteTableAndTouchesNothing) {
  TempDir dir;
  ServerProcess lister(dir.path(), {{"PORT", std::to_string(free_port())}}, MENDAVOR_BINARY, {"--list-routes"});
  // The output is read after the process has ended, so the JSON is complete when it is parsed.
  ASSERT_EQ(lister.wait_for_exit(), 0) << lister.stderr_text();
  auto routes = json::parse(lister.stdout_text());
  ASSERT_TRUE(routes && routes->is_array()) << lister.stdout_text();
  EXPECT_GT(routes->as_array().size(), 300u);
  // Gives the whole route back as JSON text, so the comparisons below also fix the names, order
  // and values of its fields. A route that is absent yields a marker text, which makes the failure
  // message readable.
  auto listed = [&](std::string_view method, std::string_view path) {
    for (const json::Value& route : routes->as_array()) {
      if (route.find("method")->as_string() == method && route.find("path")->as_string() == path) {
        return json::to_string(route);
      }
    }
    return std::string("(not listed)");
  };
  EXPECT_EQ(listed("POST", "/api/v1/auth/login"),
            R"({"module":"/api/v1/auth","method":"POST","path":"/api/v1/auth/login","public":true,)"
            R"("permission":{"scope":"none","reason":"public: the password is the check"},)"
            R"("body_limit":{"max_bytes":2097152,"over_limit":"reject"}})");
  EXPECT_EQ(listed("POST", "/api/v1/xaf/import"),
            R"({"module":"/api/v1/xaf","method":"POST","path":"/api/v1/xaf/import","public":false,)"
            R"("permission":{"scope":"company","key":"booking.create","creates_company":true},)"
            R"("body_limit":{"max_bytes":268435456,"over_limit":"deliver"}})");

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  // A directory iterator promises no order, so the names are sorted before they are compared. The
  // two expected files are the ones ServerProcess itself creates for the output.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"stderr.txt", "stdout.txt"}));  // no database, no log
}

TEST(ServerStart, AnUnknownArgumentGetsTheUsageAndNoServer) {
  TempDir dir;
  ServerProcess server(dir.path(), {{"PORT", std::to_string(free_port())}}, MENDAVOR_BINARY, {"--serve"});
  // Status 2 is distinct from the 127 of a program that could not be started and the -1 of one
  // that had to be stopped after the time limit.
  EXPECT_EQ(server.wait_for_exit(), 2);
  EXPECT_EQ(server.stderr_text(), "usage: mendavor [--list-routes]\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(ServerStart, ConfigEnvInTheWorkingDirectorySetsThePort) {
  TempDir dir;
  std::uint16_t port = free_port();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server starts. The comment line and the spaces around the equals sign are part of the test.
  std::ofstream(dir / "config.env") << "# local settings\nPORT = " << port << "\n";
  ServerProcess server(dir.path(), {{"DATABASE_URL", "sqlite:" + (dir / "books.db").string()}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
  EXPECT_TRUE(std::filesystem::exists(dir / "books.db"));
  EXPECT_TRUE(std::filesystem::exists(dir / "mendavor.log"));  // beside the database
}

// A port another process holds ends the start with the bind's failure, and no line claims that the
// server listens; once the port is free the same start logs its listening line.
TEST(ServerStart, ATakenPortEndsTheStartWithoutAListeningLine) {
  TempDir dir;
  // The port stays zero in the address, so the kernel picks a free one at the bind. Holding the
  // socket open from then on keeps the port taken for the first start.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // Joins both output streams and the log file, so the checks hold wherever a line is written.
  auto everything_logged = [&](const ServerProcess& server) {
    std::ifstream file(dir / "mendavor.log");
    std::stringstream log;
    log << file.rdbuf();
    return server.stdout_text() + server.stderr_text() + log.str();
  };

  {
    ServerProcess refused(dir.path(), {{"PORT", port}});
    EXPECT_NE(refused.wait_for_exit(), 0);
    EXPECT_NE(refused.stderr_text().find("Failed to bind address"), std::string::npos) << refused.stderr_text();
    EXPECT_EQ(everything_logged(refused).find("Server listening"), std::string::npos) << everything_logged(refused);
  }
  ::close(holder);
  // Runs in the same folder as the refused start. That start was just shown to have logged no
  // listening line, so one found from here on belongs to this process.
  ServerProcess started(dir.path(), {{"PORT", port}});
  ASSERT_TRUE(started.wait_until_listening(ntohs(address.sin_port))) << started.stderr_text();
  // The line follows the bind, so it may land a moment after the first connection is taken.
  const std::string line = "Server listening on http://127.0.0.1:" + port;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (everything_logged(started).find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(everything_logged(started).find(line), std::string::npos) << everything_logged(started);
}

TEST(ServerStart, FatalSettingsEndTheProcessWithTheirText) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string text;
    // Empty means there is nothing to check; the default lets most cases leave it out.
    std::string never_made = {};  // a file the refused start must not leave behind
  };
  const Case cases[] = {
      {{{"MENDAVOR_BIND", "localhost"}}, "MENDAVOR_BIND must be a valid IP address (e.g. 127.0.0.1 or 0.0.0.0)"},
      {{{"MENDAVOR_BIND", "0.0.0.0"}, {"MENDAVOR_SINGLE_USER", "true"}},
       "MENDAVOR_SINGLE_USER requires a loopback MENDAVOR_BIND"},
      {{{"DATABASE_URL", "sqlite:./blocker/sub/x.db"}}, "Failed to connect to database"},
      {{{"DATABASE_URL", "sqlite:./books.db"}, {"MENDAVOR_MASTER_KEY", "too-short"}},
       "MENDAVOR_MASTER_KEY",
       "books.db"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // A regular file under this name makes the path blocker/sub/x.db impossible to create, which
    // is how the database case fails.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    auto environment = c.environment;
    // A free port is set for each case, so a port in use cannot be the reason for the refusal.
    environment["PORT"] = std::to_string(free_port());
    ServerProcess server(dir.path(), environment);
    EXPECT_NE(server.wait_for_exit(), 0);
    EXPECT_NE(server.stderr_text().find(c.text), std::string::npos) << server.stderr_text();
    if (!c.never_made.empty()) {
      // The database path of this case is usable, so the absence of the file shows that the key is
      // refused before the database is created.
      EXPECT_FALSE(std::filesystem::exists(dir / c.never_made)) << c.never_made;
    }
  }
}

}  // namespace
}  // namespace mendavor::testing
