// Password login, lockout, sessions, /me, /check and /logout.
#include <thread>

#include "api/authenticate.h"
#include "auth_fixture.h"
#include "users/credential_store.h"

namespace mendavor::api::testing {
namespace {

class AuthLoginTest : public AuthTest {};

TEST_F(AuthLoginTest, AGoodLoginAnswersTheUserAndAStoredSessionThatMeAndLogoutUse) {
  std::string id = add_login_user("ann", "s3cret!", {{"acme", "Boekhouder"}, {"beta", "Boekhouder"}, {"beta", "Klant"}},
                                  {"acme", "beta"});
  auto response = login("ann", "s3cret!");
  ASSERT_EQ(response.status, 200) << response.body;
  const std::string session = session_of(response);
  EXPECT_EQ(response.body, R"({"status":"ok","session_id":")" + session + R"(","user":{"id":")" + id +
                               R"(","username":"ann","display_name":"ann","groups":["Boekhouder","Klant"],)"
                               R"("companies":["acme","beta"],"locale":"nl-NL"}})");
  EXPECT_EQ(session.size(), 36u);
  // Only the digest is stored; the id itself names no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?1 AND verified = 1", {users::session_digest(session)}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?1", {session}), 0);
  EXPECT_EQ(text("SELECT expires_at FROM sessions WHERE user_id = ?1", {id}), "2026-01-02T00:00:00+00:00");

  auto me = get("/me", {session_header(session)});
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body,
            R"({"valid":true,"user_id":")" + id +
                R"(","username":"ann","display_name":"ann","groups":["Boekhouder","Klant"],"locale":"nl-NL"})");
  EXPECT_EQ(get("/check", {session_header(session)}).body, me.body);

  EXPECT_EQ(post("/logout", "", {session_header(session)}).body, R"({"status":"ok"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
  EXPECT_EQ(get("/me", {session_header(session)}).status, 401);  // refused by the gate
  EXPECT_EQ(audit_rows(), std::vector<std::string>{"login " + id + " ann, ip=127.0.0.1"});
}

TEST_F(AuthLoginTest, BodiesThatDoNotFitAreRefusedBeforeTheHandler) {
  http::Request plain = make_request("POST", "/api/v1/auth/login", {{"content-type", "text/plain"}}, "{}");
  auto refused = call(std::move(plain));
  EXPECT_EQ(refused.status, 415);
  EXPECT_EQ(refused.body, "Expected request with `Content-Type: application/json`");
  auto missing = post("/login", "{}");
  EXPECT_EQ(missing.status, 422);
  EXPECT_TRUE(
      missing.body.starts_with("Failed to deserialize the JSON body into the target type: missing field `username`"))
      << missing.body;
  EXPECT_EQ(state_.login_limiter->tracked_keys(), 0u);
}

// Five wrong passwords for one name from one address stop that name there, the right password
// included, for the rest of the window; they lock nothing on the account.
TEST_F(AuthLoginTest, FiveFailuresStopTheNameAtThatAddressAndLockNothing) {
  std::string id = add_login_user("bob", "right-one");
  for (int i = 1; i <= 5; ++i) {
    auto response = login("bob", "wrong");
    ASSERT_EQ(response.status, 401) << i;
    EXPECT_EQ(error_of(response), "error.auth.invalid_credentials");
  }
  EXPECT_EQ(count("SELECT failed_login_attempts FROM users WHERE id = ?1", {id}), 0);
  EXPECT_EQ(text("SELECT locked_until FROM users WHERE id = ?1", {id}), "NULL");
  advance(60);
  auto sixth = login("bob", "right-one");
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(body_json(sixth), *json::parse(R"({"error":"error.auth.rate_limited","error_key":"error.rate_limited",)"
                                           R"("error_params":{}})"));
  EXPECT_EQ(sixth.headers.get("retry-after"), "840");  // the first failure leaves the window then
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], "login_failed " + id + " wrong password, ip=127.0.0.1");
  EXPECT_EQ(rows[5], "login_blocked bob rate limited");
  // The owner, elsewhere, is not locked out.
  EXPECT_EQ(login("bob", "right-one", "192.0.2.7").status, 200);
  advance(840);
  EXPECT_EQ(login("bob", "right-one").status, 200);
}

// The limiter counts under the address the server vouches for, not one the client writes.
TEST_F(AuthLoginTest, ForwardingHeadersDoNotBuyFreshAttempts) {
  add_login_user("bob", "right-one");
  auto from = [](std::string_view forwarded, std::string_view password) {
    return make_request("POST", "/api/v1/auth/login",
                        {{"content-type", "application/json"}, {"x-forwarded-for", std::string(forwarded)}},
                        R"({"username":"bob","password":")" + std::string(password) + R"("})");
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call(from("10.0.0." + std::to_string(i), "x")).status, 401);
  EXPECT_EQ(call(from("10.9.9.9", "right-one")).status, 429);
  EXPECT_EQ(login("bob", "right-one", "192.0.2.7").status, 200);  // another peer is another client
}

// A lock (set by wrong second-factor codes) is told only to a caller with the password; wrong
// passwords, however many and from wherever, never set one.
TEST_F(AuthLoginTest, WrongPasswordsNeverLockAndALockHidesItselfFromThem) {
  std::string id = add_login_user("cid", "right-one");
  for (int round = 0; round < 4; ++round) {
    for (int peer = 1; peer <= 5; ++peer) {
      for (int i = 0; i < 5; ++i) ASSERT_EQ(login("cid", "wrong", "198.51.100." + std::to_string(peer)).status, 401);
    }
    advance(16 * 60);
  }
  EXPECT_EQ(
      text("SELECT failed_login_attempts || ' ' || COALESCE(locked_until, 'NULL') FROM users WHERE id = ?1", {id}),
      "0 NULL");
  ASSERT_EQ(login("cid", "right-one").status, 200);

  ASSERT_TRUE(pool().execute("UPDATE users SET locked_until = '2026-01-01T02:00:00+00:00' WHERE id = ?1", {id}));
  auto unknown = login("nobody", "wrong");
  auto wrong_while_locked = login("cid", "wrong");
  EXPECT_EQ(wrong_while_locked.status, 401);
  EXPECT_EQ(wrong_while_locked.body, unknown.body);
  auto right_while_locked = login("cid", "right-one");
  EXPECT_EQ(right_while_locked.status, 401);
  EXPECT_EQ(body_json(right_while_locked).find("error_key")->as_string(), "error.auth.rate_limited");
  pin(2 * 60 * 60 + 1);
  EXPECT_EQ(login("cid", "right-one").status, 200);
}

TEST_F(AuthLoginTest, ADeactivatedAccountIsOnlyToldToWhoeverKnowsItsPassword) {
  std::string id = add_login_user("dan", "right-one", {}, {}, false);
  auto unknown = login("nobody", "wrong");
  auto wrong = login("dan", "wrong");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, unknown.body);
  auto right = login("dan", "right-one");
  EXPECT_EQ(right.status, 401);
  EXPECT_EQ(error_of(right), "error.auth.account_deactivated");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(AuthLoginTest, AnUnreadableStoredHashIsAnInternalError) {
  std::string id = add_user("eve");  // password_hash 'x'
  auto response = login("eve", "anything");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(error_of(response), "Internal error — see server logs");
  EXPECT_EQ(count("SELECT failed_login_attempts FROM users WHERE id = ?1", {id}), 0);
}

// Parallel wrong guesses are all counted: each takes its count before its password is checked, so
// exactly five get through.
TEST_F(AuthLoginTest, ParallelGuessesAreAllCounted) {
  add_login_user("fay", "right-one");
  std::vector<int> statuses(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = login("fay", "wrong-" + std::to_string(i)).status; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 3);
}

// A good password clears its own name at its own address and takes back its own count of the
// address; other names, other addresses and the address's failures stay.
TEST_F(AuthLoginTest, ASuccessClearsItsOwnCountsOnly) {
  add_login_user("gil", "right-one");
  add_login_user("hal", "right-one");
  ASSERT_EQ(login("hal", "wrong", "192.0.2.1").status, 401);
  ASSERT_EQ(login("hal", "wrong").status, 401);
  ASSERT_EQ(login("gil", "wrong").status, 401);
  ASSERT_EQ(login("gil", "right-one").status, 200);
  EXPECT_EQ(state_.login_limiter->tracked_keys(), 2u);          // hal at both addresses
  EXPECT_EQ(state_.login_address_limiter->tracked_keys(), 2u);  // both addresses' failures
}

TEST_F(AuthLoginTest, TheSessionLifetimeComesFromTheSetting) {
  add_login_user("ida", "right-one");
  struct Case {
    std::string value;
    std::string expires_at;
  };
  const Case cases[] = {
      {"2", "2026-01-01T02:00:00+00:00"},   {"+3", "2026-01-01T03:00:00+00:00"},
      {"abc", "2026-01-02T00:00:00+00:00"}, {"-", "2026-01-02T00:00:00+00:00"},
      {" 2", "2026-01-02T00:00:00+00:00"},  {"99999999999", "2026-01-02T00:00:00+00:00"},
      {"-1", "2026-01-02T00:00:00+00:00"},  {"0", "2026-01-02T00:00:00+00:00"},  // never a session ended at birth
  };
  for (const Case& c : cases) {
    set("session_duration_hours", c.value);
    auto response = login("ida", "right-one");
    ASSERT_EQ(response.status, 200) << c.value;
    EXPECT_EQ(text("SELECT expires_at FROM sessions WHERE id = ?1", {users::session_digest(session_of(response))}),
              c.expires_at)
        << c.value;
  }
}

TEST_F(AuthLoginTest, SessionInformationRefusals) {
  std::string id = add_login_user("jo", "right-one");
  std::string pending = add_session(id, "2999-01-01T00:00:00+00:00", false);
  std::string ending_now = add_session(id, now_text());
  // /me runs behind the gate, so the refusals of load_session_info are seen for sessions the gate
  // admits: one that ends this very instant passes both.
  EXPECT_EQ(get("/me", {session_header(ending_now)}).status, 200);
  EXPECT_EQ(get("/me", {session_header(pending)}).status, 401);
  // An API key sent as a bearer value is no session.
  std::string key = add_api_key(id, "");
  auto by_key = get("/me", {bearer(key)});
  EXPECT_EQ(by_key.status, 401);
  EXPECT_EQ(error_of(by_key), "error.auth.invalid_session");
  EXPECT_EQ(post("/logout", "", {bearer(key)}).body, R"({"status":"ok"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 2);
}

TEST_F(AuthLoginTest, LogoutEndsOnlyTheNamedSession) {
  std::string id = add_login_user("kim", "right-one");
  std::string first = add_session(id);
  std::string second = add_session(id);
  EXPECT_EQ(post("/logout", "", {session_header(first)}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?1", {users::session_digest(second)}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
