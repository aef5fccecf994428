// Case mapping by the full Unicode rules, and the ASCII short road giving the same texts.
#include "core/text_case.h"

#include <gtest/gtest.h>

namespace mendavor {
namespace {

TEST(LowerCaseUnicode, AppliesTheFullMappings) {
  EXPECT_EQ(lower_case_unicode("Lunch PRIVÉ"), "lunch privé");
  EXPECT_EQ(lower_case_unicode("ΟΔΟΣ"), "\u03bf\u03b4\u03bf\u03c2");  // a final sigma
  EXPECT_EQ(lower_case_unicode("İ"), "i\u0307");                      // one capital, two lower-case code points
  EXPECT_EQ(lower_case_unicode("H&M"), "h&m");
  EXPECT_EQ(lower_case_unicode("NL12RABO0123456789 @[`{"), "nl12rabo0123456789 @[`{");
  EXPECT_EQ(lower_case_unicode(""), "");
  EXPECT_EQ(lower_case_unicode("\xC3"), "\uFFFD");  // ill-formed
}

TEST(UpperCaseUnicode, AppliesTheFullMappings) {
  EXPECT_EQ(upper_case_unicode("de"), "DE");
  EXPECT_EQ(upper_case_unicode("straße"), "STRASSE");
}

}  // namespace
}  // namespace mendavor
