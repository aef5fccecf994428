// The sign-in records kept between a login and its callback, and the escaping of the page that
// ends a sign-in.
#include <gtest/gtest.h>

#include "sign_in/sign_in_page.h"
#include "sign_in/sign_in_store.h"

namespace mendavor::sign_in {
namespace {

// The browser check of a callback: the record's browser digest must be `digest`.
std::function<bool(std::string_view)> browser(std::string_view digest) {
  return [digest](std::string_view recorded) { return recorded == digest; };
}

TEST(SignInStoreTest, ARecordIsTakenOnceByItsBrowserAndLapsesAfterTenMinutes) {
  SignInStore store;
  const clock::TimePoint t0{std::chrono::seconds(1'800'000'000)};
  store.put("p|a", {"verifier-a", "http://localhost/cb", "digest-a"}, t0);
  store.put("p|b", {"verifier-b", "http://localhost/cb", "digest-b"}, t0);
  // Another browser is refused and leaves the record in place for its own.
  auto foreign = store.take("p|a", t0 + std::chrono::minutes(9), browser("digest-b"));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), SignInStore::Refusal::other_browser);
  auto taken = store.take("p|a", t0 + std::chrono::minutes(9), browser("digest-a"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pkce_verifier, "verifier-a");
  for (auto refused :
       {store.take("p|a", t0 + std::chrono::minutes(9), browser("digest-a")),
        store.take("p|b", t0 + kSignInLifetime, browser("digest-b")), store.take("p|never", t0, browser("digest-a"))}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SignInStore::Refusal::unknown);
  }
  EXPECT_EQ(store.size(), 0u);
}

TEST(SignInStoreTest, AFullStoreDropsItsOldestRecord) {
  SignInStore store;
  const clock::TimePoint t0{std::chrono::seconds(1'800'000'000)};
  for (std::size_t i = 0; i < kMaxSignIns + 1; ++i) {
    store.put("s" + std::to_string(i), {"v", "r", "d"}, t0 + std::chrono::milliseconds(i));
  }
  EXPECT_EQ(store.size(), kMaxSignIns);
  EXPECT_FALSE(store.take("s0", t0 + std::chrono::seconds(20), browser("d")));
  EXPECT_TRUE(store.take(std::string("s") + std::to_string(kMaxSignIns), t0 + std::chrono::seconds(20), browser("d")));
  // Lapsed records make room first.
  store.put("late", {"v", "r", "d"}, t0 + std::chrono::minutes(11));
  EXPECT_EQ(store.size(), 1u);
}

TEST(SignInPageTest, EscapesForASingleQuotedScriptString) {
  EXPECT_EQ(escape_for_script_string(R"(a\b'c<d)"), R"(a\\b\'c\x3cd)");
}

}  // namespace
}  // namespace mendavor::sign_in
