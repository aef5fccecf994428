// The login module over a real socket: first-run set-up, password login with its limits, the
// session routes, and two-factor authentication with Debian's oathtool and zbarimg.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "crypto/base64.h"
#include "e2e/server_process.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"
#include "totp/tool.h"

namespace mendavor::testing {
namespace {

class AuthEndToEnd : public ::testing::Test {
 protected:
  void start(std::map<std::string, std::string> environment = {}) {
    port_ = free_port();
    environment.emplace("PORT", std::to_string(port_));
    environment.emplace("DATABASE_URL", "sqlite:" + (dir_ / "books.db").string());
    server_.emplace(dir_.path(), environment);
    ASSERT_TRUE(server_->wait_until_listening(port_)) << server_->stderr_text();
  }

  RawResponse send(std::string_view method, std::string_view path, std::string_view body = "", std::string headers = "",
                   std::string_view content_type = "application/json") {
    return send_to(method, "/api/v1/auth" + std::string(path), body, std::move(headers), content_type);
  }
  RawResponse send_to(std::string_view method, const std::string& target, std::string_view body = "",
                      std::string headers = "", std::string_view content_type = "application/json") {
    RawClient client(port_);
    std::string head = std::string(method) + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
    if (!body.empty()) {
      head +=
          "Content-Type: " + std::string(content_type) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    client.send(head + headers + "\r\n" + std::string(body));
    return client.read_response().value_or(RawResponse{});
  }
  static std::string session_header(const std::string& id) { return "x-session-id: " + id + "\r\n"; }

  // The value of a string member of a flat JSON answer (the answers here escape nothing).
  static std::string field(const std::string& body, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    auto at = body.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return body.substr(at, body.find('"', at) - at);
  }

  std::string login(const std::string& username, const std::string& password) {
    auto response = send("POST", "/login", R"({"username":")" + username + R"(","password":")" + password + R"("})");
    EXPECT_EQ(response.status, 200) << response.body;
    return field(response.body, "session_id");
  }

  TempDir dir_;
  std::uint16_t port_ = 0;
  std::optional<ServerProcess> server_;
};

TEST_F(AuthEndToEnd, SetUpLoginSessionsAndTheLimits) {
  start();
  EXPECT_EQ(send("GET", "/needs-setup").body, R"({"needs_setup":true})");
  EXPECT_EQ(send("GET", "/mode").body, R"({"mode":"multi_user"})");
  auto created = send("POST", "/setup", R"({"username":"  boss ","password":"secret"})");
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"status":"created","username":"boss"})");
  auto again = send("POST", "/setup", R"({"username":"boss2","password":"secret"})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(field(again.body, "error"), "error.auth.setup_already_done");

  auto plain = send("POST", "/login", R"({"username":"boss","password":"secret"})", "", "text/plain");
  EXPECT_EQ(plain.status, 415);
  EXPECT_EQ(plain.body, "Expected request with `Content-Type: application/json`");
  auto empty = send("POST", "/login", "{}");
  EXPECT_EQ(empty.status, 422);
  EXPECT_TRUE(
      empty.body.starts_with("Failed to deserialize the JSON body into the target type: missing field `username`"))
      << empty.body;

  auto good = send("POST", "/login", R"({"username":"boss","password":"secret"})");
  ASSERT_EQ(good.status, 200) << good.body;
  const std::string session = field(good.body, "session_id");
  const std::string user_id = field(good.body, "id");
  EXPECT_EQ(good.body, R"({"status":"ok","session_id":")" + session + R"(","user":{"id":")" + user_id +
                           R"(","username":"boss","display_name":"boss","groups":["Admin"],"companies":["default"],)"
                           R"("locale":"nl-NL"}})");
  auto me = send("GET", "/me", "", session_header(session));
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body, R"({"valid":true,"user_id":")" + user_id +
                         R"(","username":"boss","display_name":"boss","groups":["Admin"],"locale":"nl-NL"})");
  EXPECT_EQ(send("POST", "/logout", "", session_header(session)).body, R"({"status":"ok"})");
  EXPECT_EQ(send("GET", "/me", "", session_header(session)).status, 401);

  for (int i = 1; i <= 5; ++i) {
    auto wrong = send("POST", "/login", R"({"username":"boss","password":"wrong"})");
    EXPECT_EQ(wrong.status, 401) << i;
    EXPECT_EQ(field(wrong.body, "error"), "error.auth.invalid_credentials") << i;
    EXPECT_EQ(wrong.headers.get("www-authenticate"), R"(Bearer realm="Mendavor", X-Session-Id realm="Mendavor")");
  }
  auto sixth = send("POST", "/login", R"({"username":"boss","password":"secret"})");
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(field(sixth.body, "error"), "error.auth.rate_limited");
  // The wait until the first failure leaves its window of 15 minutes, which began moments ago.
  const int wait = std::stoi(std::string(sixth.headers.get("retry-after").value_or("0")));
  EXPECT_GE(wait, 890);
  EXPECT_LE(wait, 900);
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(AuthEndToEnd, TwoFactorWithAuthenticatorCodes) {
  if (!have_program("oathtool") || !have_program("zbarimg"))
    MENDAVOR_SKIP_WITHOUT_TOOL() << "oathtool or zbarimg missing";
  start({{"ADMIN_PASSWORD", "admin-pass"}});
  const std::string session = login("admin", "admin-pass");

  auto setup = send("POST", "/totp/setup", "", session_header(session));
  ASSERT_EQ(setup.status, 200) << setup.body;
  const std::string secret = field(setup.body, "secret");
  const std::string uri = field(setup.body, "qr_uri");
  EXPECT_EQ(uri, "otpauth://totp/Mendavor:admin?secret=" + secret + "&issuer=Mendavor");
  const std::string image = field(setup.body, "qr_image");
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(image.starts_with(prefix));
  auto png = crypto::base64_decode(std::string_view(image).substr(prefix.size()));
  ASSERT_TRUE(png);
  std::ofstream(dir_ / "qr.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  auto decoded = run_tool("zbarimg --raw -q " + (dir_ / "qr.png").string());
  EXPECT_EQ(decoded.output, uri + "\n");

  // Codes from the reference tool: the current step confirms, the next one logs in.
  auto code = [&](std::int64_t offset) {
    auto run = run_tool("oathtool --totp -b " + secret + " --now @" + std::to_string(std::time(nullptr) + offset));
    return run.output.substr(0, 6);
  };
  auto verified = send("POST", "/totp/verify", R"({"code":")" + code(0) + R"("})", session_header(session));
  ASSERT_EQ(verified.status, 200) << verified.body;

  auto pending = send("POST", "/login", R"({"username":"admin","password":"admin-pass"})");
  EXPECT_EQ(field(pending.body, "status"), "requires_2fa");
  const std::string second = field(pending.body, "session_id");
  EXPECT_EQ(send("GET", "/me", "", session_header(second)).status, 401);
  const std::string next = code(30);
  auto done = send("POST", "/totp/login", R"({"session_id":")" + second + R"(","code":")" + next + R"("})");
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(send("GET", "/me", "", session_header(second)).status, 200);

  // The same code again, on a fresh password login: refused.
  auto third = field(send("POST", "/login", R"({"username":"admin","password":"admin-pass"})").body, "session_id");
  auto replay = send("POST", "/totp/login", R"({"session_id":")" + third + R"(","code":")" + next + R"("})");
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(field(replay.body, "error"), "error.auth.invalid_totp");

  auto off = send("POST", "/totp/disable", R"({"password":"admin-pass"})", session_header(second));
  EXPECT_EQ(off.body, R"({"status":"ok","message":"Two-factor authentication has been disabled."})");
  EXPECT_EQ(field(send("POST", "/login", R"({"username":"admin","password":"admin-pass"})").body, "status"), "ok");
  EXPECT_EQ(server_->stop(), 0);
}

// The local-caller rule on a real socket: a loopback peer passes, the same peer naming a
// forwarded client does not.
TEST_F(AuthEndToEnd, SingleUserModeLogsTheLocalCallerIn) {
  start({{"MENDAVOR_SINGLE_USER", "1"}});
  EXPECT_EQ(send("GET", "/mode").body, R"({"mode":"single_user"})");
  for (std::string_view header : {"X-Forwarded-For", "X-Client-IP"}) {
    auto proxied = send("POST", "/auto-login", "", std::string(header) + ": 203.0.113.9\r\n");
    EXPECT_EQ(proxied.status, 403) << header;
    EXPECT_EQ(field(proxied.body, "error"), "error.auth.local_only") << header;
  }
  auto local = send("POST", "/auto-login");
  ASSERT_EQ(local.status, 200) << local.body;
  EXPECT_EQ(field(local.body, "username"), "admin");
  EXPECT_EQ(send("GET", "/me", "", session_header(field(local.body, "session_id"))).status, 200);
  EXPECT_EQ(server_->stop(), 0);
}

// The administrator issues a key that a program then uses as a bearer token until it is revoked,
// and hands out a temporary password.
TEST_F(AuthEndToEnd, AnAdministratorIssuesAndRevokesAnApiKeyAndResetsAPassword) {
  start({{"ADMIN_PASSWORD", "admin-pass"}});
  const std::string admin = session_header(login("admin", "admin-pass"));

  auto issued = send("POST", "/api-keys", R"({"name":"ci","company_id":"default"})", admin);
  ASSERT_EQ(issued.status, 200) << issued.body;
  const std::string key = field(issued.body, "api_key");
  const std::string key_id = field(issued.body, "id");
  EXPECT_EQ(key.size(), 73u);
  const std::string bearer = "Authorization: Bearer " + key + "\r\n";
  EXPECT_EQ(send_to("GET", "/api/v1/journals?company_id=default", "", bearer).status, 200);
  auto managed = send("GET", "/api-keys", "", bearer);
  EXPECT_EQ(managed.status, 401);
  EXPECT_EQ(field(managed.body, "error"), "error.auth.invalid_session");
  EXPECT_EQ(send("DELETE", "/api-keys/revoke?id=" + key_id, "", admin).body, R"({"status":"revoked"})");
  auto revoked = send_to("GET", "/api/v1/journals?company_id=default", "", bearer);
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(field(revoked.body, "error_key"), "error.auth.api_key_inactive");

  const std::string admin_id = field(send("GET", "/me", "", admin).body, "user_id");
  auto reset = send("PUT", "/users/reset-password", R"({"user_id":")" + admin_id + R"("})", admin);
  ASSERT_EQ(reset.status, 200) << reset.body;
  const std::string temporary = field(reset.body, "temporary_password");
  EXPECT_EQ(temporary.size(), 12u);
  login("admin", temporary);
  EXPECT_EQ(send("POST", "/login", R"({"username":"admin","password":"admin-pass"})").status, 401);
  EXPECT_EQ(server_->stderr_text().find(temporary), std::string::npos);
  EXPECT_EQ(server_->stdout_text().find(key), std::string::npos);
  EXPECT_EQ(server_->stop(), 0);
}

}  // namespace
}  // namespace mendavor::testing
