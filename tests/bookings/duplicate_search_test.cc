// The near-duplicate search: the anchor line, the three-day window, the stored amount text and
// the debit total.
#include "posting/duplicate_search.h"

#include <gtest/gtest.h>

#include "bookings_fixture.h"

namespace mendavor::bookings {
namespace {
using namespace mendavor::posting;

class DuplicateSearchTest : public BookingsTest {
 protected:
  std::vector<std::int64_t> ids(const Transaction& t) {
    auto found = find_duplicate_candidates(pool(), t);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::int64_t> out;
    for (const auto& c : found.value_or(std::vector<DuplicateCandidate>{})) out.push_back(c.id);
    return out;
  }
};

TEST_F(DuplicateSearchTest, FindsTheSameAnchorAndTotalWithinThreeDays) {
  auto earlier = store(booking("2024-03-07", {{"4000", "121.00", D}, {"1600", "121.00", C}}, "INK"));
  auto found = find_duplicate_candidates(pool(), booking("2024-03-10", {{"4000", "121.00", D}, {"1600", "121.00", C}}));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0], (DuplicateCandidate{earlier, "2024-03-07", "booking", "INK", dec("121.00")}));

  const std::pair<std::string_view, bool> windows[] = {
      {"2024-03-04", true}, {"2024-03-03", false}, {"2024-03-10", true}, {"2024-03-11", false}};
  for (const auto& [date, hit] : windows) {
    EXPECT_EQ(ids(booking(date, {{"4000", "121.00", D}, {"1600", "121.00", C}})).size(), hit ? 1u : 0u) << date;
  }
  // Not another company's booking.
  EXPECT_TRUE(ids(booking("2024-03-07", {{"4000", "121.00", D}, {"1600", "121.00", C}}, "INK", "other")).empty());
}

TEST_F(DuplicateSearchTest, TheAnchorIsComparedAsStoredTextAndTheTotalByValue) {
  store(booking("2024-03-07", {{"4000", "121.00", D}, {"1600", "121.00", C}}));
  // 121 does not find the stored 121.00 ...
  EXPECT_TRUE(ids(booking("2024-03-07", {{"4000", "121", D}, {"1600", "121", C}})).empty());
  // ... but a matching anchor with a total of equal value does (121.00 + 0 == 121.00).
  EXPECT_EQ(ids(booking("2024-03-07", {{"4000", "121.00", D}, {"4100", "0", D}, {"1600", "121", C}})).size(), 1u);
  // Same anchor line, another debit total: no candidate.
  EXPECT_TRUE(ids(booking("2024-03-07", {{"4000", "121.00", D}, {"4100", "5", D}, {"1600", "126.00", C}})).empty());
}

TEST_F(DuplicateSearchTest, TheLastOfEqualLargestDebitLinesIsTheAnchor) {
  auto earlier = store(booking("2024-03-07", {{"4100", "50", D}, {"4300", "50", D}, {"1600", "100", C}}));
  // 4000 and 4100 both carry 50: the later line's account is the one searched for.
  EXPECT_EQ(ids(booking("2024-03-07", {{"4000", "50", D}, {"4100", "50", D}, {"1600", "100", C}})),
            std::vector<std::int64_t>{earlier});
  EXPECT_TRUE(ids(booking("2024-03-07", {{"4100", "50", D}, {"4000", "50", D}, {"1600", "100", C}})).empty());
  // A booking of only credit lines or with a zero debit total is not searched.
  EXPECT_TRUE(ids(booking("2024-03-07", {{"1600", "50", C}})).empty());
  store(booking("2024-03-07", {{"4000", "0", D}, {"1600", "0", C}}));
  EXPECT_TRUE(ids(booking("2024-03-07", {{"4000", "0", D}, {"1600", "0", C}})).empty());
}

TEST_F(DuplicateSearchTest, ListsTheThreeNewestOfManyMatches) {
  std::vector<std::int64_t> stored;
  for (const char* date : {"2024-03-05", "2024-03-06", "2024-03-07", "2024-03-07", "2024-03-04"}) {
    stored.push_back(store(booking(date, {{"4000", "10", D}, {"1600", "10", C}})));
  }
  EXPECT_EQ(ids(booking("2024-03-07", {{"4000", "10", D}, {"1600", "10", C}})),
            (std::vector<std::int64_t>{stored[3], stored[2], stored[1]}));
}

TEST(SumLineAmountsTest, AddsTheTextsAndSkipsWhatIsNoDecimal) {
  auto names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"amount"});
  std::vector<storage::Row> rows;
  for (const char* text : {"10.50", "x", "0.5"})
    rows.emplace_back(names, std::vector<storage::SqlValue>{std::string(text)});
  rows.emplace_back(names, std::vector<storage::SqlValue>{std::monostate{}});
  auto sum = sum_line_amounts(rows);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->to_string(), "11.00");
  EXPECT_EQ(sum_line_amounts({})->to_string(), "0");
}

}  // namespace
}  // namespace mendavor::bookings
