// The keyed attempt limiter, the operation scopes and the client key.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/app_state.h"
#include "api/error_response.h"
#include "api/principal.h"
#include "api/rate_limiter.h"
#include "core/clock.h"

namespace mendavor::api {
namespace {

using namespace std::chrono_literals;

class RateLimiterTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::set_for_testing(now_); }
  void TearDown() override { clock::set_for_testing(std::nullopt); }
  void advance(clock::TimePoint::duration by) {
    now_ += by;
    clock::set_for_testing(now_);
  }
  clock::TimePoint now_ = *clock::parse_rfc3339("2026-03-01T09:00:00+00:00");
};

TEST_F(RateLimiterTest, TheTwentyFirstOperationInFiveMinutesIsRefusedWithoutBeingCounted) {
  auto limiter = RateLimiter::operation();
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_export")) << i;
    advance(1s);
  }
  EXPECT_TRUE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_export"));
  EXPECT_TRUE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_export"));
  // Other scopes and other clients count on their own.
  EXPECT_FALSE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_import"));
  EXPECT_FALSE(check_and_record_rate_limit(*limiter, "user:u2", "xaf_export"));

  // The first attempt was at 09:00:00; at 09:05:00 it is exactly one window old and no longer
  // counts, so one call passes; the refusals above added nothing.
  advance(5min - 20s);
  EXPECT_FALSE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_export"));
  EXPECT_TRUE(check_and_record_rate_limit(*limiter, "user:u1", "xaf_export"));
}

TEST_F(RateLimiterTest, ChecksRecordsAndResets) {
  RateLimiter limiter(2, 15);
  EXPECT_FALSE(limiter.check_rate_limit("never"));
  EXPECT_EQ(limiter.tracked_keys(), 0u);  // a check inserts nothing

  limiter.record_attempt("ip");
  EXPECT_FALSE(limiter.check_rate_limit("ip"));
  limiter.record_attempt("ip");
  EXPECT_TRUE(limiter.check_rate_limit("ip"));
  limiter.reset_rate_limit("ip");
  limiter.reset_rate_limit("unknown");
  EXPECT_FALSE(limiter.check_rate_limit("ip"));

  limiter.record_attempt("old");
  advance(15min);
  EXPECT_EQ(limiter.tracked_keys(), 1u);
  EXPECT_FALSE(limiter.check_rate_limit("old"));
  EXPECT_EQ(limiter.tracked_keys(), 0u);  // all attempts expired: the key is gone
}

TEST_F(RateLimiterTest, KeysThatAreNeverCheckedAgainAreSweptOut) {
  auto limiter = RateLimiter::login();
  for (int i = 0; i < 100; ++i) limiter->record_attempt("user:guess" + std::to_string(i));
  EXPECT_EQ(limiter->tracked_keys(), 100u);
  advance(15min);
  limiter->record_attempt("user:admin");
  EXPECT_EQ(limiter->tracked_keys(), 1u);
}

TEST_F(RateLimiterTest, ConcurrentCallersNeverShareTheLastAttempt) {
  auto limiter = RateLimiter::operation();
  std::atomic<int> passed = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!check_and_record_rate_limit(*limiter, "anon:10.0.0.1", "full_export")) ++passed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(passed.load(), 20);
}

TEST_F(RateLimiterTest, TheClientKeyIsThePrincipal) {
  http::Request request;
  EXPECT_EQ(client_key(request), "anon:");
  // Credentials in headers do not make an identity; only the resolved principal does.
  request.headers.add("x-session-id", "abc");
  request.headers.add("authorization", "Bearer 0123456789abcdefXYZ");
  Principal principal;
  principal.address = "192.0.2.7";
  request.extensions.insert(principal);
  EXPECT_EQ(client_key(request), "anon:192.0.2.7");
  principal.kind = Principal::Kind::Session;
  principal.user_id = "u1";
  request.extensions.insert(principal);
  EXPECT_EQ(client_key(request), "user:u1");
  principal.kind = Principal::Kind::ApiKey;
  principal.api_key_id = "k9";
  request.extensions.insert(principal);
  EXPECT_EQ(client_key(request), "key:k9");
}

TEST_F(RateLimiterTest, TheOperationGuardRefusesWithTheTextOfItsScope) {
  AppState state{.pool = ledger::Books(nullptr)};
  http::Request request;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(limit_operation(state, request, scopes::kPeppolUpload));
  auto refused = limit_operation(state, request, scopes::kPeppolUpload);
  ASSERT_FALSE(refused);
  http::Response response = into_error_response(refused.error());
  EXPECT_EQ(response.status, 429);
  EXPECT_EQ(response.body,
            R"({"error":"error.peppol.rate_limited","error_key":"error.rate_limited","error_params":{}})");
  // A fresh state has fresh limiters.
  AppState other{.pool = ledger::Books(nullptr)};
  EXPECT_TRUE(limit_operation(other, request, scopes::kPeppolUpload));
}

}  // namespace
}  // namespace mendavor::api
