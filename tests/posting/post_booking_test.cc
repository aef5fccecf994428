// The posting road on a real database: a repeat is searched for inside the write transaction
// after the one check, and a hit leaves nothing behind, not even a spent number; a refusal beats
// the warning; a source's rules reach the check.
#include "posting/post_booking.h"

#include <gtest/gtest.h>

#include "storage/pool.h"
#include "storage/store_fixture.h"

namespace mendavor::posting {
namespace {

class PostBookingTest : public storage::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add_accounts("acme");
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
  }

  Result<PostOutcome> post(bool force) { return post_booking(storage(), booking("acme"), Source::Journal, force, {}); }
};

TEST_F(PostBookingTest, ARepeatIsWarnedOfAndLeavesNothingBehind) {
  auto first = post(false);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(std::get<Posted>(*first).id, 1);

  auto again = post(false);
  ASSERT_TRUE(again) << again.error().message();
  const auto* warning = std::get_if<DuplicateWarning>(&*again);
  ASSERT_NE(warning, nullptr);
  ASSERT_EQ(warning->candidates.size(), 1u);  // the earlier booking, not the one just taken back
  EXPECT_EQ(warning->candidates[0].id, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 2);

  // The number the warned booking drew went back with it.
  auto forced = post(true);
  ASSERT_TRUE(forced) << forced.error().message();
  EXPECT_EQ(std::get<Posted>(*forced).id, 2);
}

TEST_F(PostBookingTest, ARefusalBeatsTheWarning) {
  ASSERT_TRUE(post(false));
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 3));
  auto refused = post(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DomainError::period_closed(2024, 3));
}

TEST_F(PostBookingTest, TheSourcesRulesReachTheCheck) {
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 3));
  for (Source source : {Source::Revaluation, Source::YearClose}) {
    SCOPED_TRACE(steps_of(source).name);
    auto db = *pool().begin_immediate();
    auto written = write_keyed(db, booking("acme"), source);
    EXPECT_EQ(written.has_value(), steps_of(source).rules.into_closed_period);
  }
}

}  // namespace
}  // namespace mendavor::posting
