// The signed-in user's own password and locale: PUT /change-own-password and /change-own-locale.
#include "auth_fixture.h"

namespace mendavor::api::testing {
namespace {

class AuthOwnAccountTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    user_ = add_login_user("jan", "oud-geheim", {{"default", "Boekhouder"}});
    session_ = add_session(user_);
  }
  http::Response put(std::string_view path, std::string body, std::pair<std::string, std::string> who) {
    return call_json("PUT", "/api/v1/auth" + std::string(path), {who}, std::move(body));
  }
  http::Response change_password(std::string_view current, std::string_view next) {
    json::Value body = json::Value::object();
    body.set("current_password", std::string(current));
    body.set("new_password", std::string(next));
    return put("/change-own-password", json::to_string(body), session_header(session_));
  }
  http::Response change_locale(std::string_view locale) {
    json::Value body = json::Value::object();
    body.set("locale", std::string(locale));
    return put("/change-own-locale", json::to_string(body), session_header(session_));
  }
  std::string stored_hash() { return text("SELECT password_hash FROM users WHERE id = ?1", {user_}); }

  std::string user_;
  std::string session_;
};

TEST_F(AuthOwnAccountTest, AWrongCurrentPasswordIsAuditedAndAShortNewOneIsRefusedFirst) {
  const std::string hash = stored_hash();
  // "éée" composed is 5 bytes (refused below); decomposed, with combining accents, it is 7.
  auto wrong = change_password("wrong", "e\u0301e\u0301e");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, R"({"error":"error.auth.wrong_password","error_key":"error.auth.wrong_password",)"
                        R"("error_params":{}})");
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"change_own_password_failed " + user_ + " wrong current password"});
  EXPECT_EQ(text("SELECT company_id || ' ' || entity_type FROM audit_log"), "system user");

  // Five bytes are refused before the current password is looked at, right or wrong.
  for (auto [current, next] : {std::pair{"wrong", "abcde"}, {"oud-geheim", "abcde"}, {"wrong", "éée"}}) {
    auto short_one = change_password(current, next);
    EXPECT_EQ(short_one.status, 400);
    EXPECT_EQ(error_key(short_one), "error.auth.password_min_length");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  EXPECT_EQ(stored_hash(), hash);
}

TEST_F(AuthOwnAccountTest, TheNewPasswordTakesOverAndOnlyTheSessionThatChangedItStays) {
  // Whatever the old password opened ends: another browser's session, one waiting for its second
  // factor, and an unused reset code. Another user's session stays.
  const std::string other_browser = add_session(user_);
  const std::string pending = add_session(user_, "2999-01-01T00:00:00+00:00", /*verified=*/false);
  const std::string colleague = add_session(add_login_user("piet", "zijn-geheim", {{"default", "Boekhouder"}}));
  ASSERT_TRUE(
      pool().execute("INSERT INTO password_reset_tokens (token, user_id, expires_at) "
                     "VALUES ('code-digest', ?1, '2999-01-01T00:00:00+00:00')",
                     {user_}));
  // Three two-byte letters are six bytes: long enough.
  auto changed = change_password("oud-geheim", "ééé");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.body, R"({"status":"password_changed"})");
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"change_own_password " + user_ + " -"});
  EXPECT_EQ(get("/me", {session_header(session_)}).status, 200);
  EXPECT_EQ(get("/me", {session_header(other_browser)}).status, 401);
  EXPECT_EQ(get("/me", {session_header(pending)}).status, 401);
  EXPECT_EQ(get("/me", {session_header(colleague)}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE user_id = ?1", {user_}), 1);
  EXPECT_EQ(count("SELECT used FROM password_reset_tokens WHERE token = 'code-digest'"), 1);
  EXPECT_EQ(login("jan", "oud-geheim").status, 401);
  EXPECT_EQ(login("jan", "ééé").status, 200);
  // The same password again is allowed.
  EXPECT_EQ(change_password("ééé", "ééé").status, 200);
}

TEST_F(AuthOwnAccountTest, OnlyASessionNamesTheUser) {
  const std::string key = add_api_key(user_, "default");
  const std::string expired = add_session(user_, "2025-12-31T23:59:59+00:00");
  const std::string password_body = R"({"current_password":"oud-geheim","new_password":"nieuw-geheim"})";
  const std::string locale_body = R"({"locale":"en-GB"})";
  struct Case {
    std::string what;
    std::pair<std::string, std::string> who;
    std::string path;
    std::string body;
    int status;
    std::string error_key;  // "" for a bare status or a reader's plain text
  };
  const Case cases[] = {
      {"an API key names no session", bearer(key), "/change-own-password", password_body, 401,
       "error.auth.invalid_session"},
      {"an API key names no session", bearer(key), "/change-own-locale", locale_body, 401,
       "error.auth.invalid_session"},
      {"the gate refuses an expired session", session_header(expired), "/change-own-password", password_body, 401, ""},
      {"the body is read before the session", bearer(key), "/change-own-password", R"({"new_password":"nieuw-geheim"})",
       422, ""},
      {"a null locale is unreadable", bearer(key), "/change-own-locale", R"({"locale":null})", 422, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " " + c.path);
    auto refused = put(c.path, c.body, c.who);
    EXPECT_EQ(refused.status, c.status) << refused.body;
    if (!c.error_key.empty()) {
      EXPECT_EQ(error_key(refused), c.error_key);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(text("SELECT locale FROM users WHERE id = ?1", {user_}), "nl-NL");
  EXPECT_EQ(login("jan", "oud-geheim").status, 200);
}

TEST_F(AuthOwnAccountTest, TheLocaleIsTrimmedOfUnicodeWhiteSpaceAndHoldsOneTo32Bytes) {
  const std::string bytes32(32, 'x');
  struct Case {
    std::string sent;
    std::string stored;  // "" for a refusal
  };
  const Case cases[] = {
      {"  en-GB  ", "en-GB"},
      {"\u3000nl-NL\u2003\n", "nl-NL"},
      {"xx", "xx"},
      {bytes32, bytes32},
      {bytes32 + "y", ""},
      {"", ""},
      {"   ", ""},
      {"\u00a0\u2028", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    auto answer = change_locale(c.sent);
    if (c.stored.empty()) {
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(error_key(answer), "error.auth.invalid_locale");
      continue;
    }
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, R"({"status":"ok","locale":")" + c.stored + R"("})");
    EXPECT_EQ(text("SELECT locale FROM users WHERE id = ?1", {user_}), c.stored);
    EXPECT_EQ(audit_rows().back(), "change_own_locale " + user_ + " " + c.stored);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 4);
}

TEST_F(AuthOwnAccountTest, AReadOnlyUserChangesTheirOwnAccount) {
  const std::string reader = add_login_user("lezer", "lees-maar", {{"default", "Readonly"}});
  session_ = add_session(reader);
  user_ = reader;
  EXPECT_EQ(change_locale("de-DE").status, 200);
  EXPECT_EQ(change_password("lees-maar", "nog-steeds").status, 200);
  EXPECT_EQ(login("lezer", "nog-steeds").status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
