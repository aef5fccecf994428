// TOTP codes against RFC 6238's SHA-1 vectors and Debian's oathtool, and the check over the steps
// T-1..T+1 with the step it returns for replay refusal.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "support/required_tools.h"
#include "totp/base32.h"
#include "totp/tool.h"
#include "totp/totp.h"

namespace mendavor::totp {
namespace {

using std::chrono::seconds;

clock::TimePoint at(std::int64_t unix_seconds) {
  return clock::TimePoint(seconds(unix_seconds));
}

// RFC 6238's SHA-1 key, "12345678901234567890".
constexpr std::string_view kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::vector<std::uint8_t> decode(std::string_view text) {
  return base32_decode(text).value();
}

class PinnedClock : public ::testing::Test {
 protected:
  void TearDown() override { clock::set_for_testing(std::nullopt); }
  void pin(clock::TimePoint time) { clock::set_for_testing(time); }
};

TEST(TotpCode, MatchesTheRfc6238Sha1VectorsInSixDigits) {
  // The RFC prints 8 digits; six are the same truncated value modulo 10^6. The step is worked out
  // here because the last time lies beyond the nanosecond clock's range (year 2262).
  struct Case {
    std::int64_t time;
    std::string_view code;
  } cases[] = {{59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
               {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
  const auto key = decode(kRfcSecret);
  for (const auto& c : cases) {
    auto code = totp_code(key, c.time / 30);
    ASSERT_TRUE(code) << c.time;
    EXPECT_EQ(*code, c.code) << c.time;
  }
}

TEST(TimeStep, CountsWholeThirtySecondStepsFromTheEpochRoundingDown) {
  using std::chrono::nanoseconds;
  struct Case {
    clock::TimePoint time;
    std::int64_t step;
  } cases[] = {{at(0), 0},  {at(29) + nanoseconds(999'999'999), 0},
               {at(30), 1}, {at(59), 1},
               {at(60), 2}, {at(1111111111), 37037037},
               {at(-1), -1}};
  for (const auto& c : cases) EXPECT_EQ(time_step(c.time), c.step) << c.time.time_since_epoch().count();
}

TEST_F(PinnedClock, CodesAgreeWithOathtoolForFreshSecretsAndPinnedTimes) {
  if (!testing::have_program("oathtool")) MENDAVOR_SKIP_WITHOUT_TOOL() << "oathtool is not installed";
  const std::int64_t times[] = {59, 1'700'000'000, 1'767'225'599, 4'102'444'800};
  for (int round = 0; round < 3; ++round) {
    auto secret = new_secret();
    ASSERT_TRUE(secret);
    const std::string text = base32_encode(*secret);
    for (std::int64_t t : times) {
      auto reference = testing::run_tool(fmt::format("oathtool --totp -b -N @{} {}", t, text));
      ASSERT_EQ(reference.status, 0) << reference.output;
      ASSERT_EQ(reference.output.size(), 7u) << reference.output;
      const std::string expected = reference.output.substr(0, 6);

      auto code = totp_code(*secret, time_step(at(t)));
      ASSERT_TRUE(code);
      EXPECT_EQ(*code, expected) << t;

      pin(at(t));
      auto step = verify_totp_code(text, expected);
      ASSERT_TRUE(step);
      EXPECT_EQ(*step, time_step(at(t))) << t;
    }
  }
}

TEST_F(PinnedClock, AcceptsOnlyTheStepsBeforeAtAndAfterNowAndReturnsTheOneMatched) {
  const auto key = decode(kRfcSecret);
  const std::int64_t now = 1'700'000'015;  // halfway through its step
  const std::int64_t current = time_step(at(now));
  pin(at(now));
  struct Case {
    std::int64_t offset;
    std::optional<std::int64_t> matched;
  } cases[] = {{-2, std::nullopt}, {-1, current - 1}, {0, current}, {1, current + 1}, {2, std::nullopt}};
  for (const auto& c : cases) {
    const std::string code = totp_code(key, current + c.offset).value();
    auto result = verify_totp_code(kRfcSecret, code);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, c.matched) << "offset " << c.offset;
  }
}

TEST_F(PinnedClock, RefusesAStepAtOrBeforeTheLastUsedOne) {
  const auto key = decode(kRfcSecret);
  const std::int64_t current = time_step(at(1'700'000'015));
  pin(at(1'700'000'015));
  const std::string previous = totp_code(key, current - 1).value();
  const std::string now = totp_code(key, current).value();
  const std::string next = totp_code(key, current + 1).value();

  struct Case {
    const std::string& code;
    std::optional<std::int64_t> last_used;
    std::optional<std::int64_t> matched;
  } cases[] = {
      {now, current - 1, current},           // a newer step than the last one passes
      {now, current, std::nullopt},          // the same code again: replay
      {previous, current, std::nullopt},     // an older step after a newer one was used
      {next, current, current + 1},          // the next step is still fresh
      {next, current + 1, std::nullopt},     // and is spent once used
      {previous, current - 2, current - 1},  // nothing newer used yet
  };
  for (const auto& c : cases) {
    auto result = verify_totp_code(kRfcSecret, c.code, c.last_used);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, c.matched) << c.code << " after step " << *c.last_used;
  }
}

TEST_F(PinnedClock, ComparesTheCodeExactlyAsSent) {
  pin(at(59));  // steps 0, 1 and 2 give 755224, 287082 and 359152
  ASSERT_TRUE(verify_totp_code(kRfcSecret, "287082").value());
  const std::string_view near_misses[] = {
      " 287082", "287082 ", "28708", "2870820", "287083", "", "0287082", "287 082", std::string_view("287082\0", 7)};
  for (std::string_view code : near_misses) {
    auto result = verify_totp_code(kRfcSecret, code);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt) << '"' << code << '"';
  }
}

TEST_F(PinnedClock, RefusesUndecodableSecretsAndShortKeysWithoutLookingAtTheCode) {
  pin(at(59));
  struct Case {
    std::string_view secret;
    std::string_view error_prefix;
  } cases[] = {
      {"gezdgnbvgy3tqojqgezdgnbvgy3tqojq", "Invalid TOTP secret"},
      {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ====", "Invalid TOTP secret"},
      {"GEZDGNBVGY3TQOJQ GEZDGNBVGY3TQOJQ", "Invalid TOTP secret"},
      {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJ\xc3\x9f", "Invalid TOTP secret"},
      {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQO", "Invalid TOTP secret"},  // 30 characters: no byte count
      {"", "TOTP error: "},
      {"GEZDGNBVGY3TQOJQGEZDGNBV", "TOTP error: "},  // 15 bytes: one short of 128 bits
  };
  for (const auto& c : cases) {
    auto result = verify_totp_code(c.secret, "287082");
    ASSERT_FALSE(result) << c.secret;
    EXPECT_TRUE(result.error().is(DomainError::Kind::Internal));
    EXPECT_TRUE(result.error().text().starts_with(c.error_prefix)) << result.error().text();
  }
  // Sixteen bytes is the floor and passes.
  EXPECT_TRUE(verify_totp_code("GEZDGNBVGY3TQOJQGEZDGNBVGY", "000000"));
}

TEST(NewSecret, DrawsTwentyFreshBytes) {
  auto a = new_secret();
  auto b = new_secret();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(base32_encode(*a).size(), 32u);
}

}  // namespace
}  // namespace mendavor::totp
