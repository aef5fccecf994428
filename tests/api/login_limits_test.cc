// The bounds of the password login: failed logins counted per client address and user name, and
// more loosely per address over every name, in one window of 15 minutes; they lock no account.
#include <atomic>
#include <thread>

#include "auth_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kOffice = "203.0.113.10";  // an office behind one NAT address
constexpr std::string_view kHome = "198.51.100.20";

class LoginLimitsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    add_login_user("ann", "ann-pass");
    add_login_user("bea", "bea-pass");
  }

  // `count` wrong passwords for `name` from `address`; with the name "*", each for a name of its
  // own that no account has. Sent on a few threads at once, for speed.
  void fail(std::string_view name, std::string_view address, int count) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = next++; i < count; i = next++) {
          const std::string who = name == "*" ? "guess-" + std::to_string(i) : std::string(name);
          EXPECT_EQ(login(who, "wrong", address).status, 401) << who;
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
};

TEST_F(LoginLimitsTest, TheBoundsPerAddressAndName) {
  struct Failures {
    std::string_view name;
    std::string_view address;
    int count;
  };
  struct Case {
    std::string_view what;
    std::vector<Failures> before;
    int good_logins;     // of ann at the office, after the failures
    std::int64_t later;  // seconds after them
    std::string_view name;
    std::string_view password;
    std::string_view address;
    int status;
    std::string_view retry_after;
  };
  const Case cases[] = {
      {"four failures leave the name its fifth try", {{"ann", kOffice, 4}}, 0, 0, "ann", "ann-pass", kOffice, 200, ""},
      {"five stop the name at that address", {{"ann", kOffice, 5}}, 0, 0, "ann", "ann-pass", kOffice, 429, "900"},
      {"the wait counts down", {{"ann", kOffice, 5}}, 0, 600, "ann", "ann-pass", kOffice, 429, "300"},
      {"and ends with the window", {{"ann", kOffice, 5}}, 0, 900, "ann", "ann-pass", kOffice, 200, ""},
      {"they stop no colleague there", {{"ann", kOffice, 5}}, 0, 0, "bea", "bea-pass", kOffice, 200, ""},
      {"nor the owner elsewhere", {{"ann", kOffice, 5}}, 0, 0, "ann", "ann-pass", kHome, 200, ""},
      {"an unknown name counts alike", {{"nobody", kOffice, 5}}, 0, 0, "nobody", "x", kOffice, 429, "900"},
      {"99 of the address leave a colleague in", {{"*", kOffice, 99}}, 0, 0, "bea", "bea-pass", kOffice, 200, ""},
      {"100 of the address stop every name there", {{"*", kOffice, 100}}, 0, 0, "bea", "bea-pass", kOffice, 429, "900"},
      {"but no other address", {{"*", kOffice, 100}}, 0, 0, "bea", "bea-pass", kHome, 200, ""},
      {"good logins do not count",
       {{"*", kOffice, 95}, {"ann", kOffice, 4}},
       5,
       0,
       "bea",
       "bea-pass",
       kOffice,
       200,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_.login_limiter = RateLimiter::login();
    state_.login_address_limiter = RateLimiter::login_address();
    build_router();
    pin(0);
    for (const Failures& failures : c.before) fail(failures.name, failures.address, failures.count);
    for (int i = 0; i < c.good_logins; ++i) ASSERT_EQ(login("ann", "ann-pass", kOffice).status, 200);
    advance(c.later);
    auto answer = login(c.name, c.password, c.address);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.headers.get("retry-after").value_or(""), c.retry_after);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE failed_login_attempts <> 0 OR locked_until IS NOT NULL"), 0);
}

// An office behind one NAT address: one user's wrong passwords lock out no colleague.
TEST_F(LoginLimitsTest, FiveWrongPasswordsOfOneUserLeaveAColleagueBehindTheSameAddressIn) {
  fail("ann", kOffice, 5);
  auto colleague = login("bea", "bea-pass", kOffice);
  EXPECT_EQ(colleague.status, 200) << colleague.body;
  EXPECT_EQ(session_of(colleague).size(), 36u);
  EXPECT_EQ(login("ann", "ann-pass", kOffice).status, 429);
  EXPECT_EQ(login("ann", "ann-pass", kHome).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
