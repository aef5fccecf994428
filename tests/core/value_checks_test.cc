// The shared range checks: their edges, and the reading of whole numbers that the numeric
// settings depend on (a stray sign or space must not slip a value past its range).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/value_checks.h"

namespace mendavor {
namespace {

// Refusals are compared as whole errors, kind and text together. The text is a key, a bar, and
// name=value pairs joined by "&", so the order of the pairs counts too.
TEST(ValueChecks, RangesIncludeBothEdgesAndNameFieldValueAndRange) {
  EXPECT_TRUE(require_book_year("year", 1900));
  EXPECT_TRUE(require_book_year("year", 9999));
  auto refused = require_book_year("year", 10000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            DomainError::validation("error.value.out_of_range|field=year&value=10000&min=1900&max=9999"));

  EXPECT_TRUE(require_percentage("rate", 0));
  EXPECT_TRUE(require_percentage("rate", 100));
  // The smallest step past the edge at two decimals; the value is shown with its own scale, the
  // bounds as whole numbers.
  EXPECT_EQ(require_percentage("rate", *Decimal::parse("100.01")).error(),
            DomainError::validation("error.value.out_of_range|field=rate&value=100.01&min=0&max=100"));

  // The upper bound comes from another field, so the error names that field and carries no
  // minimum. Equal values pass.
  EXPECT_TRUE(require_at_most("residual_value", 100, 100, "purchase_price"));
  EXPECT_EQ(require_at_most("residual_value", 101, 100, "purchase_price").error(),
            DomainError::validation(
                "error.value.out_of_range|field=residual_value&value=101&max=100&max_field=purchase_price"));

  // The comparison is case-sensitive: "Monthly" is refused although "monthly" is allowed, and the
  // choices are listed in the order given.
  EXPECT_EQ(require_one_of("recurrence_interval", "Monthly", {"weekly", "monthly"}).error(),
            DomainError::validation(
                "error.value.not_allowed|field=recurrence_interval&value=Monthly&allowed=weekly,monthly"));
}

TEST(ValueChecks, DatesAreRealDaysInTheBooksYearsAndNotBeforeTheirStart) {
  EXPECT_TRUE(require_book_date("d", "2024-02-29"));
  // 2025 is no leap year, so this is no date at all and gets a different key from the real day
  // 1899-12-31, which is merely out of range.
  EXPECT_EQ(require_book_date("d", "2025-02-29").error(),
            DomainError::validation("error.value.invalid_date|field=d&value=2025-02-29"));
  EXPECT_EQ(require_book_date("d", "1899-12-31").error(),
            DomainError::validation("error.value.out_of_range|field=d&value=1899-12-31&min=1900-01-01&max=9999-12-31"));
  const Date start = *require_book_date("valid_from", "2025-01-01");
  // The bound is inclusive: a period may end on the day it starts.
  EXPECT_TRUE(require_not_before("valid_to", start, "valid_from", start));
  EXPECT_EQ(require_not_before("valid_to", *require_book_date("v", "2024-12-31"), "valid_from", start).error(),
            DomainError::validation(
                "error.value.before|field=valid_to&value=2024-12-31&min=2025-01-01&min_field=valid_from"));
}

TEST(ValueChecks, AWholeNumberHasOneSignAtMostAndNothingElse) {
  for (auto [text, number] : {std::pair<std::string_view, std::int64_t>{"24", 24}, {"+8", 8}, {"-5", -5}, {"0", 0}}) {
    auto read = require_whole_number("session_duration_hours", text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(*read, number) << text;
  }
  // The last text has twenty digits and does not fit in 64 bits; it must be refused, not wrapped
  // or clamped. Blanks are not trimmed off either.
  for (std::string_view text : {"", "+", "-", "+-5", " 5", "5 ", "1.5", "1e3", "99999999999999999999"}) {
    EXPECT_EQ(require_whole_number("h", text).error(),
              DomainError::validation(fmt::format("error.value.not_a_number|field=h&value={}", text)))
        << text;
  }
}

}  // namespace
}  // namespace mendavor
