// First-run set-up, the mode, and the single-user auto-login.
#include <thread>

#include "api/authenticate.h"
#include "auth_fixture.h"
#include "users/credential_store.h"

namespace mendavor::api::testing {
namespace {

class AuthSetupTest : public AuthTest {
 protected:
  http::Response setup(std::string body, std::initializer_list<std::pair<std::string, std::string>> headers = {},
                       std::string_view peer = "127.0.0.1") {
    return post("/setup", std::move(body), headers, peer);
  }
  void single_user(bool on) {
    state_.single_user = on;
    build_router();
  }
};

TEST_F(AuthSetupTest, TheFirstAdministratorIsMadeOnceAndCanLogIn) {
  EXPECT_EQ(get("/needs-setup").body, R"({"needs_setup":true})");
  auto created = setup(R"({"username":"  boss ","password":"secret"})");
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","username":"boss"})");
  EXPECT_EQ(get("/needs-setup").body, R"({"needs_setup":false})");

  const std::string id = text("SELECT id FROM users WHERE username = 'boss'");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(text("SELECT display_name || '|' || role || '|' || locale || '|' || totp_enabled FROM users"),
            "boss|Admin|nl-NL|0");
  EXPECT_EQ(text("SELECT company_id FROM user_companies WHERE user_id = ?1", {id}), "default");
  EXPECT_EQ(text("SELECT g.name FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
                 "AND g.id = ug.group_id WHERE ug.user_id = ?1 AND ug.company_id = 'default'",
                 {id}),
            "Admin");
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"setup_admin " + id + " boss"});
  EXPECT_EQ(login("boss", "secret").status, 200);

  // With a user present every well-formed body gets the same answer, whatever else is wrong.
  for (const char* body : {R"({"username":"other","password":"secret"})", R"({"username":" ","password":"x"})"}) {
    auto again = setup(body);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(error_of(again), "error.auth.setup_already_done");
  }
}

TEST_F(AuthSetupTest, UserNamePasswordAndDisplayNameRules) {
  struct Case {
    std::string body;
    std::string answer;        // error key, or "" for a success
    std::string display_name;  // for a success
  };
  const Case cases[] = {
      {R"({"username":" \u2003 ","password":"secret"})", "error.auth.username_required", ""},
      {R"({"username":"a","password":"12345"})", "error.auth.password_too_short", ""},
      {R"({"username":"a","password":"      "})", "", "a"},
      {R"({"username":"a","password":"\u00e9\u00e9\u00e9"})", "", "a"},  // six bytes, three characters
      {R"({"username":"a","password":"secret","display_name":"  The Boss "})", "", "The Boss"},
      {R"({"username":"a","password":"secret","display_name":"   "})", "", "a"},
      {R"({"username":"a","password":"secret","display_name":null})", "", "a"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pool().execute("DELETE FROM users"));
    auto response = setup(c.body);
    if (c.answer.empty()) {
      EXPECT_EQ(response.status, 200) << c.body << response.body;
      EXPECT_EQ(text("SELECT display_name FROM users"), c.display_name) << c.body;
    } else {
      EXPECT_EQ(response.status, 400) << c.body;
      EXPECT_EQ(error_of(response), c.answer) << c.body;
      EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0) << c.body;
    }
  }
}

// A reverse proxy on the same machine connects from loopback too: whatever header it names the
// client in, and a configured proxy's own requests, are not local.
TEST_F(AuthSetupTest, SetUpAnswersLocalCallersOnly) {
  state_.trusted_proxies = std::make_shared<const TrustedProxies>(*TrustedProxies::parse("127.0.0.2"));
  build_router();
  struct Case {
    std::string name;
    std::string value;
    std::string peer;
  };
  const Case cases[] = {
      {"x-forwarded-for", "203.0.113.9", "127.0.0.1"},
      {"forwarded", "for=203.0.113.9", "127.0.0.1"},
      {"x-real-ip", "203.0.113.9", "::1"},
      {"X-Client-IP", "203.0.113.9", "127.0.0.1"},
      {"True-Client-IP", "203.0.113.9", "127.0.0.1"},
      {"CF-Connecting-IP", "203.0.113.9", "127.0.0.1"},
      {"X-Cluster-Client-IP", "203.0.113.9", "127.0.0.1"},
      {"Client-IP", "203.0.113.9", "::1"},
      {"X-Originating-IP", "[203.0.113.9]", "127.0.0.1"},
      {"Fastly-Client-IP", "203.0.113.9", "::1"},
      // Names of the same families that a fixed list of names misses.
      {"X-Forwarded", "203.0.113.9", "127.0.0.1"},
      {"X-Forwarded-Host", "example.org", "127.0.0.1"},
      {"Forwarded-For", "203.0.113.9", "127.0.0.1"},
      {"X-Real-Client", "203.0.113.9", "127.0.0.1"},
      {"x-client-address", "203.0.113.9", "::1"},
      {"X-Originating-Address", "203.0.113.9", "127.0.0.1"},
      {"x-cluster-client-address", "203.0.113.9", "127.0.0.1"},
      {"X-ProxyUser-Ip", "203.0.113.9", "127.0.0.1"},
      {"x-envoy-external-address", "203.0.113.9", "127.0.0.1"},
      {"TRUE-CLIENT-ADDRESS", "203.0.113.9", "127.0.0.1"},
      {"cf-connecting-ipv6", "2001:db8::9", "::1"},
      {"fastly-client", "203.0.113.9", "127.0.0.1"},
      {"Client-IPs", "203.0.113.9", "127.0.0.1"},
      {"Via", "1.1 proxy", "127.0.0.1"},
      {"VIA", "1.1 proxy", "::1"},
      {"x-other", "1", "192.0.2.10"},
      {"x-other", "1", "127.0.0.2"},  // the trusted proxy, forwarding nothing
  };
  for (const Case& c : cases) {
    auto response = setup(R"({"username":"boss","password":"secret"})", {{c.name, c.value}}, c.peer);
    EXPECT_EQ(response.status, 403) << c.name << " from " << c.peer;
    EXPECT_EQ(error_of(response), "error.auth.local_only") << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  // `via` is one name, not a family: "Vias" is no proxy's header.
  EXPECT_EQ(setup(R"({"username":"boss","password":"secret"})", {{"x-other", "1"}, {"Vias", "1"}}, "127.0.0.1").status,
            200);
}

TEST_F(AuthSetupTest, WithoutTheAdminGroupNothingIsWritten) {
  ASSERT_TRUE(pool().execute("DELETE FROM user_groups"));
  ASSERT_TRUE(pool().execute("DELETE FROM group_permissions WHERE company_id = 'default'"));
  ASSERT_TRUE(pool().execute("DELETE FROM groups WHERE company_id = 'default' AND name = 'Admin'"));
  auto response = setup(R"({"username":"boss","password":"secret"})");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies"), 0);
  EXPECT_EQ(get("/needs-setup").body, R"({"needs_setup":true})");
}

TEST_F(AuthSetupTest, TwoSetUpsAtOnceMakeOneUser) {
  std::vector<http::Response> responses(2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < responses.size(); ++i) {
    threads.emplace_back(
        [&, i] { responses[i] = setup(R"({"username":"boss)" + std::to_string(i) + R"(","password":"secret"})"); });
  }
  for (auto& thread : threads) thread.join();
  std::multiset<int> statuses{responses[0].status, responses[1].status};
  EXPECT_EQ(statuses, (std::multiset<int>{200, 400}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups"), 1);
}

TEST_F(AuthSetupTest, TheModeNeedsNoSession) {
  EXPECT_EQ(get("/mode").body, R"({"mode":"multi_user"})");
  single_user(true);
  EXPECT_EQ(get("/mode").body, R"({"mode":"single_user"})");
}

TEST_F(AuthSetupTest, AutoLoginIsRefusedOutsideSingleUserModeAndToRemoteCallers) {
  add_login_user("root", "pw", {{"default", "Admin"}});
  auto off = post("/auto-login", "");
  EXPECT_EQ(off.status, 401);
  EXPECT_EQ(error_of(off), "error.auth.single_user_disabled");
  single_user(true);
  for (auto peer : {"192.0.2.1", "127.0.0.1"}) {
    auto remote = post("/auto-login", "", {{"x-forwarded-for", "127.0.0.1"}}, peer);
    EXPECT_EQ(remote.status, 403) << peer;
    EXPECT_EQ(error_of(remote), "error.auth.local_only");
  }
  auto named_client = post("/auto-login", "", {{"X-Client-IP", "203.0.113.9"}});
  EXPECT_EQ(error_of(named_client), "error.auth.local_only");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(AuthSetupTest, AutoLoginOpensAVerifiedSessionOfTheFirstActiveAdministrator) {
  single_user(true);
  EXPECT_EQ(error_of(post("/auto-login", "")), "error.auth.no_admin_user");

  add_login_user("gone", "pw", {{"default", "Admin"}}, {}, false);
  advance(1);
  ASSERT_TRUE(pool().execute("UPDATE users SET created_at = '2020-01-01 00:00:00' WHERE username = 'gone'"));
  std::string first = add_login_user("first", "pw", {{"acme", "Admin"}}, {"acme"});
  ASSERT_TRUE(pool().execute("UPDATE users SET created_at = '2021-01-01 00:00:00' WHERE id = ?1", {first}));
  std::string later = add_login_user("later", "pw", {{"default", "Admin"}});
  ASSERT_TRUE(pool().execute("UPDATE users SET created_at = '2022-01-01 00:00:00' WHERE id = ?1", {later}));

  // Locked by failed logins: the auto-login still opens, and lifts the lock.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(login("first", "wrong", "192.0.2.1").status, 401);
  auto response = post("/auto-login", "");
  ASSERT_EQ(response.status, 200) << response.body;
  const std::string session = session_of(response);
  EXPECT_EQ(response.body, R"({"status":"ok","session_id":")" + session + R"(","user":{"id":")" + first +
                               R"(","username":"first","display_name":"first","groups":["Admin"],)"
                               R"("companies":["acme"],"locale":"nl-NL"}})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?1 AND verified = 1", {users::session_digest(session)}), 1);
  EXPECT_EQ(
      text("SELECT failed_login_attempts || '|' || COALESCE(locked_until, 'none') FROM users WHERE id = ?1", {first}),
      "0|none");
  EXPECT_NE(session_of(post("/auto-login", "")), session);
  EXPECT_EQ(get("/me", {session_header(session)}).status, 200);

  // The first administrator's second factor blocks the route; the later one is not tried.
  ASSERT_TRUE(pool().execute("UPDATE users SET totp_enabled = 1 WHERE id = ?1", {first}));
  auto blocked = post("/auto-login", "");
  EXPECT_EQ(blocked.status, 401);
  EXPECT_EQ(error_of(blocked), "error.auth.single_user_totp_blocked");
}

}  // namespace
}  // namespace mendavor::api::testing
