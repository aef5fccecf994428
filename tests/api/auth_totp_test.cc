// Two-factor authentication through the routes: enrolment, confirmation, the login step and
// disabling, with codes from Debian's oathtool.
#include "api/authenticate.h"
#include "auth_fixture.h"
#include "secrets/secrets.h"
#include "support/required_tools.h"
#include "users/credential_store.h"

namespace mendavor::api::testing {
namespace {

class AuthTotpTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    if (!mendavor::testing::have_program("oathtool")) MENDAVOR_SKIP_WITHOUT_TOOL() << "oathtool is not installed";
    user_ = add_login_user("jan", "right-one", {{"default", "Boekhouder"}}, {"default"});
    session_ = add_session(user_);
  }

  // POST /totp/setup; the secret it answered.
  std::string enrol() {
    auto response = post("/totp/setup", "", {session_header(session_)});
    EXPECT_EQ(response.status, 200) << response.body;
    return body_json(response).find("secret")->as_string();
  }
  http::Response verify(const std::string& code) {
    return post("/totp/verify", R"({"code":")" + code + R"("})", {session_header(session_)});
  }
  http::Response step(const std::string& session, const std::string& code) {
    return post("/totp/login", R"({"session_id":")" + session + R"(","code":")" + code + R"("})");
  }
  // A password login that must stop at the second factor; its session.
  std::string pending_login() {
    auto response = login("jan", "right-one");
    EXPECT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.body, R"({"status":"requires_2fa","session_id":")" + session_of(response) +
                                 R"(","message":"TOTP verification required"})");
    return session_of(response);
  }
  std::string column(std::string_view name) {
    return text("SELECT COALESCE(" + std::string(name) + ", 'NULL') FROM users WHERE id = ?1", {user_});
  }

  std::string user_;
  std::string session_;
};

TEST_F(AuthTotpTest, EnrolmentConfirmationLoginStepAndDisable) {
  auto setup = post("/totp/setup", "not json at all", {session_header(session_)});
  ASSERT_EQ(setup.status, 200) << setup.body;
  const json::Value answer = body_json(setup);
  const std::string secret = answer.find("secret")->as_string();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(answer.find("qr_uri")->as_string(), "otpauth://totp/Mendavor:jan?secret=" + secret + "&issuer=Mendavor");
  EXPECT_TRUE(answer.find("qr_image")->as_string().starts_with("data:image/png;base64,iVBORw0KGgo"));
  EXPECT_EQ(answer.find("message")->as_string(),
            "Scan the QR code with your authenticator app and enter the code to activate 2FA.");
  // Sealed at rest, and nothing in force yet.
  EXPECT_TRUE(column("totp_pending_secret").starts_with(secrets::kSealedSettingPrefix));
  EXPECT_EQ(column("totp_pending_secret").find(secret), std::string::npos);
  EXPECT_EQ(column("totp_secret") + "|" + column("totp_enabled"), "NULL|0");
  EXPECT_EQ(login("jan", "right-one").body.find("requires_2fa"), std::string::npos);

  EXPECT_EQ(error_of(verify("000000" == code_at(secret) ? "111111" : "000000")), "error.auth.invalid_totp");
  auto verified = verify(code_at(secret));
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(verified.body, R"({"status":"ok","message":"Two-factor authentication has been activated."})");
  EXPECT_EQ(column("totp_enabled") + "|" + column("totp_pending_secret"), "1|NULL");
  EXPECT_TRUE(column("totp_secret").starts_with(secrets::kSealedSettingPrefix));

  // The password opens an unverified session that the gate does not admit.
  const std::string pending = pending_login();
  EXPECT_EQ(count("SELECT verified FROM sessions WHERE id = ?1", {users::session_digest(pending)}), 0);
  EXPECT_EQ(get("/me", {session_header(pending)}).status, 401);
  // The code of the confirmation is spent; the next step's code is good.
  EXPECT_EQ(error_of(step(pending, code_at(secret))), "error.auth.invalid_totp");
  auto done = step(pending, code_at(secret, 30));
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body,
            R"({"status":"ok","session_id":")" + pending + R"(","user":{"id":")" + user_ +
                R"(","username":"jan","display_name":"jan","groups":["Boekhouder"],"companies":["default"]}})");
  EXPECT_EQ(get("/me", {session_header(pending)}).status, 200);
  EXPECT_EQ(error_of(step(pending, code_at(secret, 30))), "error.auth.session_already_verified");

  // A wrong password does not disable, and counts as a failed login.
  auto wrong = post("/totp/disable", R"({"password":"wrong"})", {session_header(session_)});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(error_of(wrong), "error.auth.wrong_password");
  EXPECT_EQ(column("failed_login_attempts"), "1");  // the good login step ended the earlier count
  auto off = post("/totp/disable", R"({"password":"right-one"})", {session_header(session_)});
  EXPECT_EQ(off.body, R"({"status":"ok","message":"Two-factor authentication has been disabled."})");
  EXPECT_EQ(column("totp_enabled") + column("totp_secret") + column("totp_pending_secret") + column("totp_last_step"),
            "0NULLNULLNULL");
  EXPECT_EQ(error_of(verify(code_at(secret))), "error.auth.totp_not_configured");
  EXPECT_EQ(session_of(login("jan", "right-one")).size(), 36u);

  std::vector<std::string> actions;
  for (const std::string& row : audit_rows()) actions.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(actions, (std::vector<std::string>{"totp_setup_started", "login", "totp_enabled", "login_2fa_pending",
                                               "totp_login_failed", "login_2fa_verified", "totp_disabled", "login"}));
}

TEST_F(AuthTotpTest, ReEnrolmentKeepsTheOldSecretUntilTheNewOneIsConfirmed) {
  const std::string old_secret = enrol();
  ASSERT_EQ(verify(code_at(old_secret)).status, 200);
  advance(60);
  const std::string new_secret = enrol();
  EXPECT_EQ(column("totp_enabled"), "1");
  // The login step still asks for the old secret.
  EXPECT_EQ(step(pending_login(), code_at(old_secret)).status, 200);
  advance(60);
  ASSERT_EQ(verify(code_at(new_secret)).status, 200);
  advance(60);
  const std::string pending = pending_login();
  EXPECT_EQ(error_of(step(pending, code_at(old_secret))), "error.auth.invalid_totp");
  EXPECT_EQ(step(pending, code_at(new_secret)).status, 200);

  // Two enrolments in a row: only the later secret confirms.
  const std::string first = enrol();
  const std::string second = enrol();
  advance(60);
  EXPECT_EQ(error_of(verify(code_at(first))), "error.auth.invalid_totp");
  EXPECT_EQ(verify(code_at(second)).status, 200);
}

TEST_F(AuthTotpTest, CodesOfTheNeighbouringStepsPassAndFartherOnesDoNot) {
  const std::string secret = enrol();
  ASSERT_EQ(verify(code_at(secret, -30)).status, 200);
  struct Case {
    std::int64_t offset;
    int status;
  };
  const Case cases[] = {{-60, 401}, {60, 401}, {0, 200}, {30, 200}};
  for (const Case& c : cases) {
    advance(120);
    const std::string pending = pending_login();
    EXPECT_EQ(step(pending, code_at(secret, c.offset)).status, c.status) << c.offset;
    EXPECT_EQ(step(pending, " " + code_at(secret)).status, c.status == 200 ? 400 : 401) << c.offset;
  }
}

// Wrong codes lock the account (only a holder of the password can send them); a new password login
// neither resets the count nor gets round the lock.
TEST_F(AuthTotpTest, WrongCodesCountTowardsTheLock) {
  const std::string secret = enrol();
  ASSERT_EQ(verify(code_at(secret)).status, 200);
  const std::string wrong = code_at(secret, 600);
  for (int i = 1; i <= 5; ++i) {
    advance(240);  // keeps the password login under the limiter
    const std::string pending = pending_login();
    auto refused = step(pending, wrong);
    ASSERT_EQ(error_of(refused), "error.auth.invalid_totp") << i;
    EXPECT_EQ(column("failed_login_attempts"), std::to_string(i));
  }
  EXPECT_NE(column("locked_until"), "NULL");
  advance(60);
  auto locked = login("jan", "right-one");
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(error_of(locked), "error.auth.rate_limited");
  // Nor can a session opened before the lock finish its step, or a session disable 2FA.
  ASSERT_TRUE(pool().execute("UPDATE users SET locked_until = NULL WHERE id = ?1", {user_}));
  const std::string opened = pending_login();
  ASSERT_TRUE(pool().execute("UPDATE users SET locked_until = '2999-01-01T00:00:00+00:00' WHERE id = ?1", {user_}));
  EXPECT_EQ(error_of(step(opened, code_at(secret))), "error.auth.rate_limited");
  EXPECT_EQ(error_of(post("/totp/disable", R"({"password":"right-one"})", {session_header(session_)})),
            "error.auth.rate_limited");
  EXPECT_EQ(column("totp_enabled"), "1");

  // A good code after the lock ends the count.
  ASSERT_TRUE(pool().execute("UPDATE users SET locked_until = NULL WHERE id = ?1", {user_}));
  EXPECT_EQ(step(opened, code_at(secret)).status, 200);
  EXPECT_EQ(column("failed_login_attempts"), "0");
}

TEST_F(AuthTotpTest, TheLoginStepIsLimitedPerSessionId) {
  const std::string secret = enrol();
  ASSERT_EQ(verify(code_at(secret, -30)).status, 200);
  const std::string pending = pending_login();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(step(pending, "12345").status, 401);
  EXPECT_EQ(error_of(step("no-such-session", code_at(secret))), "error.auth.invalid_session");
  EXPECT_EQ(step(pending, "12345").status, 401);
  auto sixth = step(pending, code_at(secret));
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(error_of(sixth), "error.auth.rate_limited");
  EXPECT_EQ(count("SELECT verified FROM sessions WHERE id = ?1", {users::session_digest(pending)}), 0);
}

TEST_F(AuthTotpTest, SessionChecksOfTheEnrolmentRoutes) {
  EXPECT_EQ(error_of(verify("123456")), "error.auth.totp_not_configured");
  std::string key = add_api_key(user_, "");
  auto by_key = post("/totp/setup", "", {bearer(key)});
  EXPECT_EQ(by_key.status, 401);
  EXPECT_EQ(error_of(by_key), "error.auth.invalid_session");
  auto no_password = post("/totp/disable", "{}", {session_header(session_)});
  EXPECT_EQ(no_password.status, 422);

  // A colon cannot stand in the authenticator's label: nothing is stored.
  std::string odd = add_login_user("a:b", "pw");
  auto refused = post("/totp/setup", "", {session_header(add_session(odd))});
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(text("SELECT COALESCE(totp_pending_secret, 'NULL') FROM users WHERE id = ?1", {odd}), "NULL");
}

// Secrets stored in the clear by older versions keep working and are sealed at their next use.
TEST_F(AuthTotpTest, AnUnsealedSecretOfAnOlderVersionIsSealedAtItsNextUse) {
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  ASSERT_TRUE(pool().execute("UPDATE users SET totp_secret = ?2, totp_enabled = 1 WHERE id = ?1", {user_, secret}));
  EXPECT_EQ(step(pending_login(), code_at(secret)).status, 200);
  EXPECT_TRUE(column("totp_secret").starts_with(secrets::kSealedSettingPrefix));
  advance(30);
  EXPECT_EQ(step(pending_login(), code_at(secret)).status, 200);

  // A sealed secret moved to another user's row does not open there.
  std::string other = add_login_user("piet", "pw");
  ASSERT_TRUE(pool().execute(
      "UPDATE users SET totp_secret = (SELECT totp_secret FROM users WHERE id = ?1), totp_enabled = 1 WHERE id = ?2",
      {user_, other}));
  auto moved = login("piet", "pw");
  EXPECT_EQ(step(session_of(moved), code_at(secret, 30)).status, 500);
}

}  // namespace
}  // namespace mendavor::api::testing
