// Page arithmetic: offsets that would overflow 64 bits stay within them.
#include "ledger/paging.h"

#include <gtest/gtest.h>

#include <limits>

namespace mendavor::ledger {
namespace {

TEST(BoundedPageTest, OffsetsAlwaysFitAndOrdinaryPagesStayAsAsked) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t page, per_page;
    std::int64_t offset;
  };
  const Case cases[] = {
      {0, 100, 0},
      {1, 100, 0},
      {3, 100, 200},
      {kMax, 0, 0},
      {kMax, 1, std::int64_t{kMax} - 1},
      {kMax, 3, (std::int64_t{kMax} - 1) * 3},
      // (2^32 - 2) * (2^32 - 1) is past 2^63: the page is lowered until the offset fits.
      {kMax, kMax, std::numeric_limits<std::int64_t>::max() / kMax * kMax},
  };
  for (const Case& c : cases) {
    PageRequest bounded = bounded_page({c.page, c.per_page, std::nullopt, std::nullopt});
    EXPECT_EQ(bounded.offset(), c.offset) << c.page << " x " << c.per_page;
    EXPECT_GE(bounded.offset(), 0);
  }
}

}  // namespace
}  // namespace mendavor::ledger
