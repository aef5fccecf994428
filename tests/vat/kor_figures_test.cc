// The KOR figures on a table of thresholds and turnovers: the percentage rounded half to even to
// one decimal, the room left, and the warning level the rounded percentage gives.
#include <gtest/gtest.h>

#include "vat/kor_status.h"

namespace mendavor::vat {
namespace {

TEST(KorFigures, PercentageRoomAndLevel) {
  struct Case {
    bool enabled;
    std::string_view threshold;
    std::string_view turnover;
    std::string_view pct;
    std::string_view remaining;
    std::string_view level;
  };
  const Case cases[] = {
      {false, "20000.00", "0", "0", "20000.00", "none"},
      {false, "20000.00", "24000.00", "120", "0", "none"},  // off: the real percentage, no level
      {true, "20000.00", "9989.00", "49.9", "10011.00", "none"},
      {true, "20000.00", "9990.00", "50.0", "10010.00", "notice"},   // 49.95 rounds to 50.0
      {true, "100", "12.25", "12.2", "87.75", "none"},               // half to even
      {true, "20000.00", "15992.00", "80.0", "4008.00", "warning"},  // 79.96
      {true, "20000.00", "20000.00", "100", "0", "exceeded"},
      {true, "20000.00", "-500.00", "-2.5", "20500.00", "none"},  // credit notes outweigh the sales
      {true, "0", "5", "0", "0", "none"},
      {true, "-100", "-200", "0", "100", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.turnover) + " of " + std::string(c.threshold));
    auto figures = kor_figures(c.enabled, *Decimal::parse(c.threshold), *Decimal::parse(c.turnover));
    ASSERT_TRUE(figures) << figures.error().message();
    EXPECT_EQ(figures->pct_of_threshold.to_string(), c.pct);
    EXPECT_EQ(figures->remaining.to_string(), c.remaining);
    EXPECT_EQ(warning_level_name(figures->warning_level), c.level);
  }
}

TEST(KorFigures, ATurnoverBeyondTheDecimalRangeIsAnErrorNotAWrongFigure) {
  auto huge = *Decimal::parse("79228162514264337593543950335");
  auto figures = kor_figures(true, *Decimal::parse("20000.00"), huge);
  ASSERT_FALSE(figures);
  EXPECT_EQ(figures.error().kind(), DomainError::Kind::Internal);
}

}  // namespace
}  // namespace mendavor::vat
