// The gate's memory of verified API keys: a key costs one Argon2 verification and a lookup
// afterwards, yet a change to the key, its user or the user's companies counts at the next
// request; wrong tokens are never taken from the memory and are limited per client address; and
// verifications beyond the slots are refused at once instead of holding handler threads.
#include <gtest/gtest.h>

#include <future>

#include "api_fixture.h"
#include "crypto/password.h"
#include "support/held_gate.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kProbe = "/api/v1/probe/items/1?company_id=acme";

class ApiKeyMemoryTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    user_ = add_user("shop", {{"acme", "Api"}}, {"acme"});
    token_ = add_api_key(user_, "acme");
  }

  std::size_t verifications() const { return state_.key_checks->verifications(); }

  http::Response call_from(std::string_view address, const std::string& token) {
    http::Request request = make_request("GET", kProbe, {bearer(token)});
    request.peer_address = std::string(address);
    return call(std::move(request));
  }

  std::string user_;
  std::string token_;
};

TEST_F(ApiKeyMemoryTest, AKeyUsedAHundredTimesIsVerifiedOnce) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200) << i;
  EXPECT_EQ(verifications(), 1u);
  EXPECT_EQ(state_.key_checks->remembered(), 1u);

  // The memory lapses: after its lifetime the key is verified once more, then remembered again.
  clock::set_for_testing(clock::now() + kKeyMemoryLifetime + std::chrono::seconds(1));
  EXPECT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200);
  EXPECT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200);
  EXPECT_EQ(verifications(), 2u);
}

// Each change refuses the key at the very next request after it was verified and remembered, and
// the refusal needs no Argon2.
TEST_F(ApiKeyMemoryTest, ChangesToAVerifiedKeyCountAtTheNextRequest) {
  struct Case {
    std::string_view name;
    std::string_view change;
    int status;
    std::string_view body;
  };
  constexpr std::string_view kInactive =
      R"({"error":"error.auth.api_key_inactive","error_key":"error.auth.api_key_inactive","error_params":{}})";
  const Case cases[] = {
      {"key revoked", "UPDATE api_keys SET active = 0 WHERE user_id = ?1", 401, kInactive},
      {"user deactivated", "UPDATE users SET active = 0 WHERE id = ?1", 401, kInactive},
      {"user lost the company", "DELETE FROM user_companies WHERE user_id = ?1", 403, ""},
      {"user removed", "DELETE FROM users WHERE id = ?1", 401, kInactive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = add_user(std::string("user-") + std::string(c.name), {{"acme", "Api"}}, {"acme"});
    const std::string token = add_api_key(user, "acme");
    ASSERT_EQ(call("GET", kProbe, {bearer(token)}).status, 200);
    const std::size_t verified = verifications();
    ASSERT_TRUE(pool().execute(c.change, {user}));
    auto refused = call("GET", kProbe, {bearer(token)});
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.body, c.body);
    EXPECT_EQ(verifications(), verified);
    // Nor is it admitted later, when the memory let go of it.
    EXPECT_EQ(call("GET", kProbe, {bearer(token)}).status, c.status);
  }
}

TEST_F(ApiKeyMemoryTest, AWrongTokenIsNeverTakenFromTheMemory) {
  ASSERT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200);
  const std::string same_prefix_other_secret = token_.substr(0, 8) + "-another-secret-of-the-same-length";
  const std::string longer = token_ + "x";
  const std::string shorter = token_.substr(0, token_.size() - 1);
  for (const std::string& wrong : {same_prefix_other_secret, longer, shorter}) {
    SCOPED_TRACE(wrong);
    const std::size_t before = verifications();
    EXPECT_EQ(call("GET", kProbe, {bearer(wrong)}).status, 401);
    EXPECT_EQ(verifications(), before + 1);  // checked against the stored hash, not the memory
  }
  EXPECT_EQ(state_.key_checks->remembered(), 1u);  // failures are not remembered
  EXPECT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200);
}

TEST_F(ApiKeyMemoryTest, WrongTokensAreLimitedPerClientAddress) {
  ASSERT_EQ(call_from("192.0.2.1", token_).status, 200);  // remembered before the guessing starts
  for (std::size_t i = 0; i < kMaxKeyFailures; ++i) {
    ASSERT_EQ(call_from("192.0.2.1", token_.substr(0, 8) + "-guess-" + std::to_string(i)).status, 401) << i;
  }
  const std::size_t verified = verifications();
  auto limited = call_from("192.0.2.1", token_.substr(0, 8) + "-one-more-guess");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(error_key(limited), "error.rate_limited");
  EXPECT_EQ(body_json(limited).find("error")->as_string(), "error.auth.too_many_key_failures");
  // A key not yet remembered waits out the window too; a remembered one and other addresses do not.
  const std::string fresh = add_api_key(user_, "acme");
  EXPECT_EQ(call_from("192.0.2.1", fresh).status, 429);
  EXPECT_EQ(verifications(), verified);
  EXPECT_EQ(call_from("192.0.2.1", token_).status, 200);
  EXPECT_EQ(call_from("192.0.2.2", token_.substr(0, 8) + "-guess").status, 401);
  EXPECT_EQ(call_from("192.0.2.2", fresh).status, 200);
}

// An integration that keeps sending its revoked key (or the key of a deactivated user) fails that
// key, not its address: the address's new keys keep working, and the revoked key costs Argon2
// verifications only once, after which it is known.
TEST_F(ApiKeyMemoryTest, ARevokedKeyCountsAgainstItselfNotItsAddress) {
  for (std::string_view change :
       {"UPDATE api_keys SET active = 0 WHERE user_id = ?1", "UPDATE users SET active = 0 WHERE id = ?1"}) {
    SCOPED_TRACE(change);
    state_.key_failure_limiter = std::make_shared<RateLimiter>(kMaxKeyFailures, kKeyFailureWindowMinutes);
    build_router();
    const std::string user = add_user("integration-" + std::to_string(verifications()), {{"acme", "Api"}}, {"acme"});
    const std::string revoked = add_api_key(user, "acme");
    ASSERT_TRUE(pool().execute(change, {user}));
    std::size_t after_first = 0;
    for (std::size_t i = 0; i < kMaxKeyFailures; ++i) {
      auto refused = call_from("192.0.2.1", revoked);
      ASSERT_EQ(refused.status, 401) << i;
      EXPECT_EQ(error_key(refused), "error.auth.api_key_inactive");
      if (i == 0) after_first = verifications();
    }
    EXPECT_EQ(verifications(), after_first);
    auto limited = call_from("192.0.2.1", revoked);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(body_json(limited).find("error")->as_string(), "error.auth.too_many_key_failures");
    EXPECT_EQ(limited.headers.get("retry-after"), "300");
    // A new key from the same address, never seen before, is verified and admitted.
    EXPECT_EQ(call_from("192.0.2.1", add_api_key(user_, "acme")).status, 200);
  }
}

TEST_F(ApiKeyMemoryTest, VerificationsBeyondTheSlotsAreRefusedAtOnce) {
  // The verifier holds every call until it is let go, so that the slots are seen taken.
  mendavor::testing::HeldGate held;
  state_.key_checks = std::make_shared<KeyChecks>([&](std::string_view token, std::string_view phc) {
    held.enter();
    return crypto::verify_password(token, phc);
  });
  build_router();
  std::vector<std::future<int>> running;
  for (std::size_t i = 0; i < kMaxConcurrentKeyChecks; ++i) {
    std::string token = add_api_key(user_, "acme");
    running.push_back(
        std::async(std::launch::async, [this, token] { return call("GET", kProbe, {bearer(token)}).status; }));
  }
  held.wait_for_entered(static_cast<int>(kMaxConcurrentKeyChecks));

  auto busy = call("GET", kProbe, {bearer(token_)});
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(state_.key_checks->verifications(), kMaxConcurrentKeyChecks);  // it checked nothing
  EXPECT_EQ(body_json(busy).find("error")->as_string(), "error.auth.key_check_busy");
  EXPECT_EQ(busy.headers.get("retry-after"), "1");
  // Sessions and public routes do not wait for the verifications.
  EXPECT_EQ(call("GET", kProbe, {session_header(add_session(user_))}).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/auth/mode").status, 200);

  held.open();
  for (auto& status : running) EXPECT_EQ(status.get(), 200);
  EXPECT_EQ(call("GET", kProbe, {bearer(token_)}).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
