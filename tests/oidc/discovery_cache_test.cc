// The kept discovery documents: how long an answer serves, that a failure is not asked again at
// once, and that a running fetch is never waited for.
#include "oidc/discovery_cache.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace mendavor::oidc {
namespace {

// A provider whose answers the test decides, counting what it is asked; it can hold a fetch until
// it is let go.
class ScriptedProvider {
 public:
  DiscoveryCache::Answer fetch(std::string_view issuer) {
    std::unique_lock lock(mutex_);
    ++fetches_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    if (!answering_) return std::unexpected("OIDC discovery error: cannot fetch the discovery document");
    return ProviderDocuments{.metadata = {.issuer = std::string(issuer)}, .keys = {}};
  }
  DiscoveryCache::Fetch fetcher() {
    return [this](std::string_view issuer) { return fetch(issuer); };
  }
  int fetches() {
    std::lock_guard lock(mutex_);
    return fetches_;
  }
  void set_answering(bool answering) {
    std::lock_guard lock(mutex_);
    answering_ = answering;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void wait_for_fetch(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return fetches_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int fetches_ = 0;
  bool answering_ = true;
  bool holding_ = false;
};

constexpr std::string_view kIssuer = "https://login.example.test";

class DiscoveryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::set_for_testing(start_); }
  void TearDown() override { clock::set_for_testing(std::nullopt); }
  void advance(std::chrono::seconds by) { clock::set_for_testing(start_ + by); }

  const clock::TimePoint start_ = clock::now();
  ScriptedProvider provider_;
  DiscoveryCache cache_{provider_.fetcher()};
};

TEST_F(DiscoveryCacheTest, AnAnswerServesForItsLifetimeAndAFailureForHalfAMinute) {
  struct Case {
    std::string_view name;
    bool answering;
    std::chrono::seconds lifetime;
  };
  const Case cases[] = {
      {"answered", true, std::chrono::seconds(kDiscoveryLifetime)},
      {"failed", false, kFailedDiscoveryLifetime},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock::set_for_testing(start_);
    provider_.set_answering(c.answering);
    const std::string issuer = std::string(kIssuer) + "/" + std::string(c.name);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache_.documents(issuer).has_value(), c.answering);
    EXPECT_EQ(provider_.fetches(), ++expected);
    advance(c.lifetime - std::chrono::seconds(1));
    EXPECT_EQ(cache_.documents(issuer).has_value(), c.answering);
    EXPECT_EQ(provider_.fetches(), expected);
    advance(c.lifetime);
    EXPECT_EQ(cache_.documents(issuer).has_value(), c.answering);
    EXPECT_EQ(provider_.fetches(), ++expected);
  }
  // Each issuer is kept apart, and a refresh always asks.
  provider_.set_answering(true);
  EXPECT_EQ(cache_.documents("https://other.example.test")->metadata.issuer, "https://other.example.test");
  EXPECT_EQ(provider_.fetches(), ++expected);
  EXPECT_TRUE(cache_.refresh(std::string(kIssuer) + "/failed"));
  EXPECT_TRUE(cache_.documents(std::string(kIssuer) + "/failed"));
  EXPECT_EQ(provider_.fetches(), ++expected);
}

TEST_F(DiscoveryCacheTest, ARunningFetchIsNotWaitedFor) {
  provider_.hold();
  auto first = std::async(std::launch::async, [this] { return cache_.documents(kIssuer); });
  provider_.wait_for_fetch(1);

  for (auto second : {cache_.documents(kIssuer), cache_.refresh(kIssuer)}) {
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "OIDC discovery error: the provider is being asked; try again shortly");
  }
  EXPECT_EQ(provider_.fetches(), 1);

  provider_.release();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(cache_.documents(kIssuer));
  EXPECT_EQ(provider_.fetches(), 1);
}

}  // namespace
}  // namespace mendavor::oidc
