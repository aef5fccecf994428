// Every kind of 429 says when to try again: `Retry-After` in whole seconds, the time until the
// counted attempts that refuse the request have left their window.
#include <functional>

#include "auth_fixture.h"

namespace mendavor::api::testing {
namespace {

class TooManyRequestsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    add_login_user("ann", "ann-pass");
    admin_ = add_user("admin", {{"default", "Admin"}});
  }
  http::Response times(int count, const std::function<http::Response()>& send) {
    for (int i = 1; i < count; ++i) {
      auto answer = send();
      EXPECT_NE(answer.status, 429) << i << ": " << answer.body;
    }
    return send();
  }
  std::string admin_;
};

TEST_F(TooManyRequestsTest, EveryKindCarriesRetryAfter) {
  struct Case {
    std::string_view kind;
    std::function<http::Response()> refused;  // the first refused request, after those that pass
    std::string_view error;
    std::string_view retry_after;
  };
  const std::string revoked = add_api_key(admin_, "");
  ASSERT_TRUE(pool().execute("UPDATE api_keys SET active = 0"));
  const Case cases[] = {
      {"a user name from one address", [&] { return times(6, [&] { return login("ann", "wrong"); }); },
       "error.auth.rate_limited", "900"},
      {"one address over every name",
       [&] {
         for (int i = 0; i < 100; ++i) state_.login_address_limiter->record_attempt("127.0.0.1");
         return login("ann", "ann-pass");
       },
       "error.auth.rate_limited", "900"},
      {"a second-factor session",
       [&] { return times(6, [&] { return post("/totp/login", R"({"session_id":"s1","code":"123456"})"); }); },
       "error.auth.rate_limited", "900"},
      {"a reset code request",
       [&] { return times(6, [&] { return post("/forgot-password", R"({"email":"a@example.org"})"); }); },
       "error.auth.rate_limited", "900"},
      {"a reset",
       [&] {
         return times(6,
                      [&] { return post("/reset-password-token", R"({"token":"t","new_password":"nieuw-geheim"})"); });
       },
       "error.auth.rate_limited", "900"},
      {"a costly operation",
       [&] {
         const auto admin = session_header(add_session(admin_));
         return times(21, [&] { return call("GET", "/api/v1/audit/export?company_id=default", {admin}); });
       },
       "error.export.rate_limited", "300"},
      {"a revoked API key (not counted for its address, below)",
       [&] { return times(21, [&] { return call("GET", "/api/v1/ledger", {bearer(revoked)}); }); },
       "error.auth.too_many_key_failures", "300"},
      {"wrong API keys of one address",
       [&] { return times(21, [&] { return call("GET", "/api/v1/ledger", {bearer("wrong-key-of-a-guesser")}); }); },
       "error.auth.too_many_key_failures", "300"},
      {"single sign-on starts",
       [&] {
         for (int i = 0; i < 30; ++i)
           EXPECT_FALSE(state_.sign_in_limiter->check_and_record("anon:127.0.0.1:oidc_login"));
         return call("GET", "/api/v1/oauth/login?provider=none");
       },
       "error.oauth.too_many_logins", "60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto refused = c.refused();
    EXPECT_EQ(refused.status, 429) << refused.body;
    EXPECT_EQ(error_key(refused), "error.rate_limited");
    EXPECT_EQ(error_of(refused), c.error);
    EXPECT_EQ(refused.headers.get("retry-after").value_or(""), c.retry_after);
  }
}

// The wait is the time until one more attempt fits: later attempts of the same window do not
// lengthen it, and it is never shorter than a second.
TEST_F(TooManyRequestsTest, TheWaitEndsWhenTheOldestCountedAttemptLeavesTheWindow) {
  RateLimiter limiter(3, 1);
  limiter.record_attempt("k");
  advance(20);
  limiter.record_attempt("k");
  limiter.record_attempt("k");
  EXPECT_EQ(limiter.retry_after("k"), std::chrono::seconds(40));
  advance(39);
  EXPECT_EQ(limiter.retry_after("k"), std::chrono::seconds(1));
  clock::set_for_testing(clock::now() + std::chrono::milliseconds(500));
  EXPECT_EQ(limiter.retry_after("k"), std::chrono::seconds(1));  // half a second, rounded up
  advance(1);
  EXPECT_EQ(limiter.retry_after("k"), std::chrono::seconds(0));  // not limited any more
  EXPECT_FALSE(limiter.check_rate_limit("k"));
}

}  // namespace
}  // namespace mendavor::api::testing
