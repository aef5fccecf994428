// The invitee's side of an invitation: /invite-info and /accept-invite.
#include "auth_fixture.h"
#include "crypto/digest.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kToken = "0f8d6c1e-5b2a-4c7e-9d3f-2a1b0c9d8e7f";

class AuthInviteTest : public AuthTest {
 protected:
  // An invitation as the inviting side stores it: under the digest of its token.
  void add_invite(std::string_view token, std::string_view company, std::string_view email,
                  std::string groups_json = "[]", std::string expires_at = "2026-01-08T00:00:00+00:00",
                  std::optional<std::string> used_at = std::nullopt, bool store_digest = true) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO user_invites (token, company_id, email, display_name, group_ids_json, invited_by, expires_at, "
        "used_at) VALUES (?1, ?2, ?3, 'Klaas Klant', ?4, 'user-admin', ?5, ?6)",
        {store_digest ? crypto::sha256_hex(token) : std::string(token), company, email, groups_json, expires_at,
         used_at}));
  }
  std::string group_id(std::string_view company, std::string_view name) {
    return text("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company, name});
  }
  http::Response info(std::string_view token) { return get("/invite-info?token=" + std::string(token)); }
  http::Response accept(std::string_view token, std::string_view password) {
    json::Value body = json::Value::object();
    body.set("token", std::string(token));
    body.set("password", std::string(password));
    return post("/accept-invite", json::to_string(body));
  }
};

TEST_F(AuthInviteTest, AnAcceptedInvitationIsAnAccountOfItsCompanyWithItsOwnCompanysGroupsOnly) {
  const std::string klant = group_id("acme", "Klant");
  const std::string boekhouder = group_id("acme", "Boekhouder");
  const std::string foreign_admin = group_id("default", "Admin");
  add_invite(kToken, "acme", "klaas@example.org",
             R"([")" + klant + R"(", ")" + foreign_admin + R"(", "no-such-group", ")" + boekhouder + R"("] )");

  auto shown = info(kToken);
  EXPECT_EQ(shown.body, R"({"email":"klaas@example.org","display_name":"Klaas Klant","company_name":"Acme",)"
                        R"("expires_at":"2026-01-08T00:00:00+00:00"})");
  auto accepted = accept(kToken, "eight888");
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  const std::string id = text("SELECT id FROM users WHERE username = 'klaas@example.org'");
  EXPECT_EQ(accepted.body,
            R"({"status":"activated","user_id":")" + id + R"(","username":"klaas@example.org","company_id":"acme"})");
  EXPECT_EQ(text("SELECT display_name || '|' || email || '|' || role || '|' || active || '|' || locale FROM users "
                 "WHERE id = ?1",
                 {id}),
            "Klaas Klant|klaas@example.org|Boekhouder|1|nl-NL");
  EXPECT_EQ(text("SELECT group_concat(company_id) FROM user_companies WHERE user_id = ?1", {id}), "acme");
  EXPECT_EQ(text("SELECT group_concat(g.name, ',') FROM (SELECT g.name FROM user_groups ug JOIN groups g "
                 "ON g.company_id = ug.company_id AND g.id = ug.group_id WHERE ug.user_id = ?1 ORDER BY g.name) g",
                 {id}),
            "Boekhouder,Klant");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = ?1", {id}), 2);
  EXPECT_EQ(text("SELECT used_at FROM user_invites"), now_text());
  EXPECT_EQ(text("SELECT company_id || ' ' || action || ' ' || entity_id || ' ' || details FROM audit_log"),
            "acme client_invite_accepted " + id + " klaas@example.org");

  for (const auto& again : {info(kToken), accept(kToken, "eight888")}) {
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(error_of(again), "error.invite.already_used");
  }
  EXPECT_EQ(login("klaas@example.org", "eight888").status, 200);
}

TEST_F(AuthInviteTest, RefusalsOfTheInvitationCheck) {
  add_invite("aaaaaaaa-0000-4000-8000-000000000001", "acme", "used@example.org", "[]", "2026-01-08T00:00:00+00:00",
             "2026-01-01T00:00:00+00:00");
  add_invite("aaaaaaaa-0000-4000-8000-000000000002", "acme", "old@example.org", "[]", "2025-12-31T23:59:59+00:00");
  add_invite("aaaaaaaa-0000-4000-8000-000000000003", "acme", "both@example.org", "[]", "2025-12-01T00:00:00+00:00",
             "2025-11-30T00:00:00+00:00");
  add_invite("aaaaaaaa-0000-4000-8000-000000000004", "acme", "edge@example.org", "[]", now_text());
  struct Case {
    std::string token;
    std::string password;
    std::string error;  // "" for a success
  };
  const Case cases[] = {
      {"no-such-token", "seven77", "error.invite.password_too_short"},              // before the token is looked at
      {"no-such-token", "\u00e9\u00e9\u00e9\u00e9", "error.invite.unknown_token"},  // eight bytes
      {"AAAAAAAA-0000-4000-8000-000000000004", "eight888", "error.invite.unknown_token"},
      {crypto::sha256_hex("aaaaaaaa-0000-4000-8000-000000000004"), "eight888", "error.invite.unknown_token"},
      {"aaaaaaaa-0000-4000-8000-000000000001", "eight888", "error.invite.already_used"},
      {"aaaaaaaa-0000-4000-8000-000000000002", "eight888", "error.invite.expired"},
      {"aaaaaaaa-0000-4000-8000-000000000003", "eight888", "error.invite.already_used"},
      {"aaaaaaaa-0000-4000-8000-000000000004", "eight888", ""},  // expires this very instant
  };
  for (const Case& c : cases) {
    auto response = accept(c.token, c.password);
    if (c.error.empty()) {
      EXPECT_EQ(response.status, 200) << c.token << response.body;
    } else {
      EXPECT_EQ(response.status, 400) << c.token;
      EXPECT_EQ(error_of(response), c.error) << c.token;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  advance(1);
  EXPECT_EQ(error_of(info("aaaaaaaa-0000-4000-8000-000000000002")), "error.invite.expired");

  auto twice = get("/invite-info?token=a&token=b");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `token`");
  EXPECT_EQ(get("/invite-info").body, "Failed to deserialize query string: missing field `token`");
}

TEST_F(AuthInviteTest, ATakenUserNameLeavesTheInvitationOpen) {
  add_login_user("klaas@example.org", "whatever");
  add_invite(kToken, "acme", "klaas@example.org");
  auto response = accept(kToken, "eight888");
  EXPECT_EQ(error_of(response), "error.invite.user_exists");
  EXPECT_EQ(text("SELECT COALESCE(used_at, 'open') FROM user_invites"), "open");
}

TEST_F(AuthInviteTest, OddStoredRows) {
  // A company that is gone, and group ids that are no JSON array of texts.
  add_invite(kToken, "acme", "klaas@example.org", R"({"ids":["x"]})");
  ASSERT_TRUE(pool().execute("UPDATE user_invites SET company_id = 'gone'"));
  EXPECT_EQ(body_json(info(kToken)).find("company_name")->as_string(), "");
  // A row written before tokens were stored as digests holds the token itself.
  const std::string legacy = "bbbbbbbb-0000-4000-8000-000000000009";
  add_invite(legacy, "beta", "old@example.org", "[1, 2]", "2026-01-08T00:00:00+00:00", std::nullopt, false);
  auto accepted = accept(legacy, "eight888");
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups"), 0);
  EXPECT_EQ(text("SELECT COALESCE(used_at, 'open') FROM user_invites WHERE token = ?1", {legacy}), now_text());
}

// The account, its links and the used mark are one transaction: a failure at the last statement
// leaves no account behind, and the invitation can be accepted once the fault is gone.
TEST_F(AuthInviteTest, AFailingAcceptanceWritesNothing) {
  add_invite(kToken, "acme", "klaas@example.org", R"([")" + group_id("acme", "Klant") + R"("])");
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER test_fail BEFORE UPDATE ON user_invites BEGIN SELECT RAISE(ABORT, 'disk on fire'); END;"));
  auto failed = accept(kToken, "eight888");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups"), 0);
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER test_fail;"));
  EXPECT_EQ(accept(kToken, "eight888").status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
