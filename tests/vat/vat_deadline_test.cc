// Days to the next quarterly VAT return deadline.
#include "vat/vat_deadline.h"

#include <gtest/gtest.h>

namespace mendavor::vat {
namespace {

using namespace std::chrono;

struct DeadlineCase {
  Date today;
  int days;
};

TEST(VatDeadlineTest, CountsToTheNearestDeadlineOfTheCurrentOrALaterQuarter) {
  const DeadlineCase cases[] = {
      {2025y / January / 15, 105},                              // 30 April, not 31 January of the same year
      {2025y / January / 1, 119},  {2024y / January / 1, 120},  // a leap year's February
      {2025y / April / 30, 0},                                  // the deadline day itself
      {2025y / May / 1, 91},       {2025y / November / 1, 91},  // 31 January of the next year
      {2025y / December / 31, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(format_date(c.today));
    EXPECT_EQ(days_to_vat_deadline(c.today), c.days);
  }
}

}  // namespace
}  // namespace mendavor::vat
