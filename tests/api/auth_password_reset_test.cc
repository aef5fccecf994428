// The password reset by mailed code: POST /forgot-password and /reset-password-token, with the
// mail delivered to a local SMTP sink (python3-aiosmtpd) on loopback.
#include <regex>

#include "auth_fixture.h"
#include "crypto/digest.h"
#include "mail/smtp_sink.h"
#include "storage/migrations.h"
#include "support/log_capture.h"
#include "support/required_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::SmtpSink;

constexpr std::string_view kRequestAnswer =
    R"({"status":"ok","message":"If the email address is known to us, you will receive a password reset link."})";
constexpr std::string_view kResetAnswer =
    R"({"status":"ok","message":"Password has been changed successfully. You can now log in."})";

class AuthPasswordResetTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    admin_ = add_login_user("admin", "eerste-wachtwoord", {{"default", "Admin"}});
    ASSERT_TRUE(pool().execute("UPDATE users SET email = 'admin@example.com' WHERE id = ?1", {admin_}));
  }
  // Starts the sink and points company default's SMTP settings at it; false when the sink is
  // not installed.
  bool start_sink() {
    if (!SmtpSink::available()) return false;
    sink_.start(dir_ / "sink");
    for (auto [key, value] : {std::pair<std::string_view, std::string>{"smtp_host", "127.0.0.1"},
                              {"smtp_port", std::to_string(sink_.port())},
                              {"smtp_tls", "none"}}) {
      EXPECT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)",
                                 {key, value}));
    }
    return true;
  }
  // The request for a code, and the work it leaves for after its answer.
  http::Response forgot(std::string_view email, std::initializer_list<std::pair<std::string, std::string>> headers = {},
                        std::string_view peer = "127.0.0.1") {
    auto answer = forgot_answer_only(email, headers, peer);
    state_.after_answer->flush();
    return answer;
  }
  http::Response forgot_answer_only(std::string_view email,
                                    std::initializer_list<std::pair<std::string, std::string>> headers = {},
                                    std::string_view peer = "127.0.0.1") {
    json::Value body = json::Value::object();
    body.set("email", std::string(email));
    return post("/forgot-password", json::to_string(body), headers, peer);
  }
  http::Response reset(std::string_view code, std::string_view password, std::string_view peer = "127.0.0.1") {
    json::Value body = json::Value::object();
    body.set("token", std::string(code));
    body.set("new_password", std::string(password));
    return post("/reset-password-token", json::to_string(body), {}, peer);
  }
  // The code of the last mail received.
  std::string last_code() {
    auto mails = sink_.received();
    EXPECT_FALSE(mails.empty());
    if (mails.empty()) return "";
    std::smatch found;
    const std::string body = mails.back().body;
    static const std::regex kCodeLine("\n([0-9a-f-]{73})\n");
    EXPECT_TRUE(std::regex_search(body, found, kCodeLine)) << body;
    return found.empty() ? "" : found[1].str();
  }
  std::int64_t open_codes() { return count("SELECT COUNT(*) FROM password_reset_tokens WHERE used = 0"); }

  std::string admin_;
  SmtpSink sink_;
};

TEST_F(AuthPasswordResetTest, TheMailedCodeSetsANewPasswordOnceAndEndsEverySession) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  const std::string old_session = add_session(admin_);
  ASSERT_EQ(get("/me", {session_header(old_session)}).status, 200);

  auto requested = forgot("  ADMIN@example.com ");
  EXPECT_EQ(requested.status, 200);
  EXPECT_EQ(requested.body, kRequestAnswer);
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "admin@example.com");
  EXPECT_EQ(mails[0].subject, "Mendavor - Password Reset");
  const std::string code = last_code();
  // The wire form ends the last line, so the received text ends in a line feed.
  EXPECT_EQ(mails[0].body,
            "Dear admin,\n\nA password reset was requested for your account.\n\n"
            "Use the following code to reset your password:\n\n" +
                code +
                "\n\nThis code is valid for 1 hour.\n\n"
                "If you did not request this, you can ignore this message.\n\nKind regards,\nMendavor\n");
  // Two version-4 UUIDs joined by a hyphen; the database holds only the digest.
  EXPECT_TRUE(std::regex_match(code, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-"
                                                "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << code;
  EXPECT_EQ(text("SELECT token || ' ' || user_id || ' ' || expires_at || ' ' || used FROM password_reset_tokens"),
            crypto::sha256_hex(code) + " " + admin_ + " 2026-01-01T01:00:00+00:00 0");
  EXPECT_EQ(requested.body.find(code), std::string::npos);

  auto done = reset(code, "tweede-wachtwoord");
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body, kResetAnswer);
  EXPECT_EQ(audit_rows(), (std::vector<std::string>{"password_reset_requested " + admin_ + " admin@example.com",
                                                    "password_reset_completed " + admin_ + " -"}));
  EXPECT_EQ(get("/me", {session_header(old_session)}).status, 401);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
  EXPECT_EQ(login("admin", "eerste-wachtwoord").status, 401);
  EXPECT_EQ(login("admin", "tweede-wachtwoord").status, 200);

  auto again = reset(code, "derde-wachtwoord");
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(error_key(again), "error.auth.reset_code_used");
}

// The answer comes first, the same for every address; only after it is the address looked up, the
// code stored and the mail sent.
TEST_F(AuthPasswordResetTest, TheAnswerComesBeforeAnythingThatDependsOnTheAddress) {
  if (!start_sink()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
  mendavor::testing::LogCapture log;
  state_.after_answer->hold();
  auto known = forgot_answer_only("admin@example.com");
  auto unknown = forgot_answer_only("nobody@example.com");
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.body, kRequestAnswer);
  EXPECT_EQ(unknown.body, known.body);
  EXPECT_EQ(known.headers.get("content-type"), unknown.headers.get("content-type"));
  // Answered, and nothing of what the address decides has happened yet.
  EXPECT_EQ(count("SELECT COUNT(*) FROM password_reset_tokens"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_TRUE(sink_.received().empty());
  EXPECT_FALSE(log.contains(log::Level::debug, "Password reset requested for unknown email: nobody@example.com"));

  state_.after_answer->release();
  state_.after_answer->flush();
  EXPECT_EQ(open_codes(), 1);
  EXPECT_EQ(sink_.received().size(), 1u);
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"password_reset_requested " + admin_ + " admin@example.com"});
  EXPECT_TRUE(log.contains(log::Level::debug, "Password reset requested for unknown email: nobody@example.com"));
}

// A failure after the answer is logged; the answer was given.
TEST_F(AuthPasswordResetTest, AFailureAfterTheAnswerGoesToTheLog) {
  mendavor::testing::LogCapture log;
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER codes_stuck BEFORE INSERT ON password_reset_tokens "
                     "BEGIN SELECT RAISE(ABORT, 'codes are stuck'); END"));
  auto answer = forgot("admin@example.com");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kRequestAnswer);
  EXPECT_TRUE(log.contains(log::Level::warn, "Password reset request failed: Storage error: "));
  EXPECT_TRUE(log.contains(log::Level::warn, "codes are stuck"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(AuthPasswordResetTest, ANewCodeSupersedesTheOpenOne) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  ASSERT_EQ(forgot("admin@example.com").status, 200);
  const std::string first = last_code();
  ASSERT_EQ(forgot("admin@example.com").status, 200);
  const std::string second = last_code();
  EXPECT_NE(first, second);
  EXPECT_EQ(open_codes(), 1);
  EXPECT_EQ(error_key(reset(first, "nieuw-geheim")), "error.auth.reset_code_used");
  EXPECT_EQ(reset(second, "nieuw-geheim").status, 200);
}

TEST_F(AuthPasswordResetTest, OnlyTheExactOpenCodeWithinItsHourIsTaken) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  ASSERT_EQ(forgot("admin@example.com").status, 200);
  const std::string code = last_code();
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string no_hyphen = code;
  no_hyphen.erase(8, 1);
  struct Case {
    std::string what;
    std::string code;
    std::string password;
    int status;
    std::string error_key;
  };
  const Case cases[] = {
      {"a trailing blank", code + " ", "nieuw-geheim", 401, "error.auth.invalid_reset_code"},
      {"upper case", upper, "nieuw-geheim", 401, "error.auth.invalid_reset_code"},
      {"a missing hyphen", no_hyphen, "nieuw-geheim", 401, "error.auth.invalid_reset_code"},
      {"the stored digest", crypto::sha256_hex(code), "nieuw-geheim", 401, "error.auth.invalid_reset_code"},
      {"five bytes, even with the right code", code, "abcde", 400, "error.auth.password_min_length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = reset(c.code, c.password);
    EXPECT_EQ(refused.status, c.status) << refused.body;
    EXPECT_EQ(error_key(refused), c.error_key);
    state_.login_limiter->reset_rate_limit("reset:127.0.0.1");
  }
  EXPECT_EQ(open_codes(), 1);
  EXPECT_EQ(login("admin", "eerste-wachtwoord").status, 200);

  // Good up to its expiry second, not after it.
  advance(3601);
  EXPECT_EQ(error_key(reset(code, "nieuw-geheim")), "error.auth.invalid_reset_code");
  pin(3600);
  EXPECT_EQ(reset(code, "ééé").status, 200);
  EXPECT_EQ(login("admin", "ééé").status, 200);
}

TEST_F(AuthPasswordResetTest, UnknownInactiveAndBlankAddressesGetTheSameAnswerAndNothingElse) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  add_login_user("weg", "x-x-x-x", {}, {}, false);
  ASSERT_TRUE(pool().execute("UPDATE users SET email = 'weg@example.com' WHERE id = 'user-weg'"));
  // The database folds ASCII letters only, so a stored upper-case letter outside ASCII is not found.
  ASSERT_TRUE(pool().execute("UPDATE users SET email = 'Éva@example.com' WHERE id = ?1", {admin_}));
  mendavor::testing::LogCapture log;
  for (std::string_view email : {"nobody@example.com", "weg@example.com", "", "  \u2003 ", "éva@example.com"}) {
    SCOPED_TRACE(email);
    auto answer = forgot(email);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kRequestAnswer);
    state_.login_limiter->reset_rate_limit("forgot:127.0.0.1");
  }
  EXPECT_TRUE(log.contains(log::Level::debug, "Password reset requested for unknown email: nobody@example.com"));
  EXPECT_TRUE(log.contains(log::Level::debug, "Password reset requested for unknown email: weg@example.com"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM password_reset_tokens"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_TRUE(sink_.received().empty());
}

TEST_F(AuthPasswordResetTest, WithoutAMailServerTheCodeIsStillStoredAndTheFailureLogged) {
  mendavor::testing::LogCapture log;
  auto answer = forgot("Admin@Example.com");
  EXPECT_EQ(answer.body, kRequestAnswer);
  EXPECT_TRUE(log.contains(log::Level::warn,
                           "Failed to send password reset email to admin@example.com: "
                           "Email not configured (smtp_host is empty)"));
  EXPECT_EQ(open_codes(), 1);
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"password_reset_requested " + admin_ + " admin@example.com"});
}

TEST_F(AuthPasswordResetTest, FiveAttemptsPerClientAddressIn15MinutesWhateverItForwards) {
  // The peer is the client: a forwarding header from an untrusted peer changes nothing.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(forgot("nobody@example.com", {{"x-forwarded-for", "10.9.8." + std::to_string(i)}}, "192.0.2.7").status,
              200);
  }
  auto limited = forgot("nobody@example.com", {{"x-forwarded-for", "10.9.8.200"}}, "192.0.2.7");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body, R"({"error":"error.auth.rate_limited","error_key":"error.rate_limited","error_params":{}})");
  // Another client, and the reset route, count on their own.
  EXPECT_EQ(forgot("nobody@example.com", {}, "192.0.2.8").status, 200);
  EXPECT_EQ(error_key(reset("no-such-code", "nieuw-geheim", "192.0.2.7")), "error.auth.invalid_reset_code");
  // An unreadable body is not counted; the refused sixth was not either.
  EXPECT_EQ(post("/forgot-password", "{}", {}, "192.0.2.8").status, 422);
  advance(15 * 60);
  EXPECT_EQ(forgot("nobody@example.com", {}, "192.0.2.7").status, 200);

  // The reset counted once above, 15 minutes ago: that attempt has left the window.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reset("no-such-code", "nieuw-geheim", "192.0.2.7").status, 401);
  EXPECT_EQ(reset("no-such-code", "nieuw-geheim", "192.0.2.7").status, 429);
}

TEST_F(AuthPasswordResetTest, BehindATrustedProxyEachForwardedClientCountsOnItsOwn) {
  state_.trusted_proxies = std::make_shared<const TrustedProxies>(*TrustedProxies::parse("192.0.2.1"));
  build_router();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(forgot("nobody@example.com", {{"x-forwarded-for", "203.0.113.5"}}, "192.0.2.1").status, 200);
  }
  EXPECT_EQ(forgot("nobody@example.com", {{"x-forwarded-for", "203.0.113.5"}}, "192.0.2.1").status, 429);
  EXPECT_EQ(forgot("nobody@example.com", {{"x-forwarded-for", "203.0.113.6"}}, "192.0.2.1").status, 200);
}

TEST_F(AuthPasswordResetTest, ACodeStillOpenAtTheNextStartIsSpent) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  ASSERT_EQ(forgot("admin@example.com").status, 200);
  const std::string code = last_code();
  storage::migrate(pool());
  EXPECT_EQ(open_codes(), 0);
  EXPECT_EQ(error_key(reset(code, "nieuw-geheim")), "error.auth.reset_code_used");
}

TEST_F(AuthPasswordResetTest, AFailingResetChangesNothingAndLeavesTheCodeOpen) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  ASSERT_EQ(forgot("admin@example.com").status, 200);
  const std::string code = last_code();
  const std::string session = add_session(admin_);
  const std::string hash = text("SELECT password_hash FROM users WHERE id = ?1", {admin_});
  // Ending the sessions fails: the code, the password and the sessions stay as they were.
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER sessions_stuck BEFORE DELETE ON sessions "
                     "BEGIN SELECT RAISE(ABORT, 'sessions are stuck'); END"));
  auto failed = reset(code, "nieuw-geheim");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(error_key(failed), "error.storage");
  EXPECT_EQ(open_codes(), 1);
  EXPECT_EQ(text("SELECT password_hash FROM users WHERE id = ?1", {admin_}), hash);
  EXPECT_EQ(get("/me", {session_header(session)}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'password_reset_completed'"), 0);

  ASSERT_TRUE(pool().execute("DROP TRIGGER sessions_stuck"));
  EXPECT_EQ(reset(code, "nieuw-geheim").status, 200);
  EXPECT_EQ(get("/me", {session_header(session)}).status, 401);
}

}  // namespace
}  // namespace mendavor::api::testing
