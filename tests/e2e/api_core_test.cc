// The API core over a real socket: the real binary, its layers and the permission catalogue.
#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

RawResponse send_request(std::uint16_t port, std::string_view method, std::string_view target,
                         std::string_view extra_headers = "") {
  RawClient client(port);
  client.send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" +
              std::string(extra_headers) + "\r\n");
  return client.read_response(method == "HEAD").value_or(RawResponse{});
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ApiCoreEndToEnd, LayersAndTheCatalogueOverASocket) {
  TempDir dir;
  std::uint16_t port = free_port();
  const std::string db = (dir / "books.db").string();
  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + db}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();

  auto preflight = send_request(port, "OPTIONS", "/api/v1/groups/permissions", "Origin: http://localhost:8080\r\n");
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.body, "");
  EXPECT_EQ(preflight.headers.get("access-control-allow-origin"), "http://localhost:8080");
  EXPECT_EQ(preflight.headers.get("access-control-allow-methods"), "*");
  EXPECT_EQ(preflight.headers.get("x-frame-options"), "DENY");

  auto anonymous = send_request(port, "GET", "/api/v1/groups/permissions");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.body,
            R"({"error":"error.auth.no_credentials","error_key":"error.auth.no_credentials","error_params":{}})");
  EXPECT_EQ(anonymous.headers.get("content-type"), "application/json");
  EXPECT_EQ(anonymous.headers.get("www-authenticate"), R"(Bearer realm="Mendavor", X-Session-Id realm="Mendavor")");
  EXPECT_EQ(anonymous.headers.get("x-content-type-options"), "nosniff");

  // A user and a session as the login writes them: the session under the digest of its id.
  const std::string session_id = "e2e-session-0123456789abcdef";
  ASSERT_NO_FATAL_FAILURE(add_bookkeeper_session(db, session_id));
  auto catalogue = send_request(port, "GET", "/api/v1/groups/permissions", "x-session-id: " + session_id + "\r\n");
  EXPECT_EQ(catalogue.status, 200);
  EXPECT_EQ(catalogue.headers.get("content-type"), "application/json");
  EXPECT_EQ(count_of(catalogue.body, "\"key\":"), 27u);
  EXPECT_TRUE(catalogue.body.starts_with(R"({"items":[{"key":"booking.create","namespace":"booking")"))
      << catalogue.body;

  // The id itself, as a stolen copy of the table would hold it, is no session.
  auto by_digest = send_request(port, "GET", "/api/v1/groups/permissions",
                                "x-session-id: " + crypto::sha256_hex(session_id) + "\r\n");
  EXPECT_EQ(by_digest.status, 401);

  // Paths no route knows are the front end's.
  EXPECT_EQ(send_request(port, "GET", "/api/v1/no-such-route").status, 404);
  EXPECT_EQ(server.stop(), 0);
}

// A head that cannot frame its request is answered 400 and the connection closed: whatever follows
// on it (here a second request) is never read as a request.
TEST(ApiCoreEndToEnd, RequestsWithoutExactlyOneHostOrWithChunksInHttp10AreRefusedAndClosed) {
  TempDir dir;
  std::uint16_t port = free_port();
  ServerProcess server(dir.path(),
                       {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + (dir / "b.db").string()}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();
  constexpr std::string_view kNext = "GET /api/v1/settings/version HTTP/1.1\r\nHost: localhost\r\n\r\n";
  struct Case {
    std::string_view what;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"HTTP/1.1 with one host", "GET /api/v1/settings/version HTTP/1.1\r\nHost: localhost\r\n\r\n", 200},
      {"HTTP/1.1 without a host", "GET /api/v1/settings/version HTTP/1.1\r\n\r\n", 400},
      {"HTTP/1.1 with two", "GET /api/v1/settings/version HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"HTTP/1.1 with two in other cases", "GET /api/v1/settings/version HTTP/1.1\r\nHost: a\r\nhOST: a\r\n\r\n", 400},
      {"HTTP/1.0 without a host", "GET /api/v1/settings/version HTTP/1.0\r\n\r\n", 400},
      {"HTTP/1.0 with chunks",
       "POST /api/v1/auth/login HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       400},
      {"HTTP/1.0 with a length",
       "POST /api/v1/auth/login HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\n\r\n{}",
       422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(port);
    ASSERT_TRUE(client.send(c.head + std::string(kNext)));
    auto answer = client.read_response();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << answer->body;
    if (c.status != 400) continue;
    EXPECT_EQ(answer->body, "Bad request");
    std::string rest;
    EXPECT_TRUE(client.read_until_closed(rest));
    EXPECT_EQ(rest, "");  // the request behind it got no answer
  }
  EXPECT_EQ(server.stop(), 0);
}

TEST(ApiCoreEndToEnd, BadLayerSettingsRefuseToStart) {
  struct Case {
    std::string variable;
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {"MENDAVOR_CORS_ORIGINS", "*,http://a",
       "Invalid MENDAVOR_CORS_ORIGINS: \"*\" allows every origin and cannot be combined with other entries"},
      {"MENDAVOR_TRUSTED_PROXIES", "proxy.local",
       "Invalid MENDAVOR_TRUSTED_PROXIES: not an IP address or CIDR range: `proxy.local`"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ServerProcess server(dir.path(), {{"PORT", std::to_string(free_port())},
                                      {"DATABASE_URL", "sqlite:" + (dir / "books.db").string()},
                                      {c.variable, c.value}});
    EXPECT_EQ(server.wait_for_exit(), 1) << c.variable;
    EXPECT_NE(server.stderr_text().find(c.text), std::string::npos) << server.stderr_text();
    EXPECT_FALSE(std::filesystem::exists(dir / "books.db"));  // refused before the database is touched
  }
}

}  // namespace
}  // namespace mendavor::testing
