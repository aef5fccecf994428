// The two bookings of a year close and the year's result, on tables of balances and lines.
#include "fiscal/close_bookings.h"

#include <gtest/gtest.h>

#include <vector>

#include "fiscal/year_result.h"

namespace mendavor::fiscal {
namespace {

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}
Date day(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// A line as "nr account side amount description".
std::string shown(const TransactionLine& line) {
  return fmt::format("{} {} {} {} {}", line.line_nr, line.account_id, to_string(line.debit_credit),
                     line.amount.to_string(), line.description);
}
std::vector<std::string> shown(const Transaction& booking) {
  std::vector<std::string> lines;
  for (const auto& line : booking.lines) lines.push_back(shown(line));
  return lines;
}

const CloseAccounts kAccounts{"99998", "99997", "MEMO", "BEGIN"};

TEST(ResultBooking, TheSignOfTheResultChoosesTheSides) {
  struct Case {
    std::string_view result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"400.00", {"1 99998 Debit 400.00 Result 2024", "2 99997 Credit 400.00 Result 2024 to equity"}},
      {"-300.00", {"1 99997 Debit 300.00 Loss 2024", "2 99998 Credit 300.00 Loss 2024 to equity"}},
      {"0", {"1 99998 Debit 0 Result 2024", "2 99997 Credit 0 Result 2024 to equity"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Transaction booking = result_booking("acme", kAccounts, 2024, 12, day(2024, 12, 31), dec(c.result));
    EXPECT_EQ(shown(booking), c.lines);
    EXPECT_EQ(booking.description, "Year-end closing 2024 - result to equity");
    EXPECT_EQ(booking.journal_id, "MEMO");
    EXPECT_EQ(booking.fiscal_year, 2024);
    EXPECT_EQ(booking.period_number, 12);
    EXPECT_EQ(booking.date, day(2024, 12, 31));
    for (const auto& line : booking.lines) {
      EXPECT_EQ(line.effective_date, day(2024, 12, 31));
      EXPECT_FALSE(line.base_amount || line.doc_ref || line.relation_id || line.invoice_ref);
    }
    EXPECT_FALSE(booking.currency || booking.exchange_rate || booking.reverses_id);
  }
}

TEST(OpeningBooking, KeepsBalancesFromAThousandthInByteOrderAndNumbersOnlyThose) {
  const std::unordered_map<std::string, Decimal> balances = {
      {"200", dec("-0.001")}, {"1000", dec("0.001")}, {"0100", dec("-0.0009")}, {"0050", dec("12.501")},
      {"300", dec("0.0009")}, {"9", dec("-12.501")},  {"10", dec("0")},
  };
  auto booking = opening_booking("acme", "BEGIN", 2025, day(2025, 1, 1), balances);
  ASSERT_TRUE(booking) << booking.error().message();
  EXPECT_EQ(shown(*booking),
            (std::vector<std::string>{"1 0050 Debit 12.501 Opening balance", "2 1000 Debit 0.001 Opening balance",
                                      "3 200 Credit 0.001 Opening balance", "4 9 Credit 12.501 Opening balance"}));
  EXPECT_EQ(booking->description, "Opening balance 2025");
  EXPECT_EQ(booking->journal_id, "BEGIN");
  EXPECT_EQ(booking->fiscal_year, 2025);
  EXPECT_EQ(booking->period_number, 0);
  EXPECT_EQ(booking->lines[0].effective_date, day(2025, 1, 1));
}

TEST(OpeningBooking, NothingToCarryGivesNoLinesAndAnUnbalancedOpeningIsRefused) {
  auto empty = opening_booking("acme", "BEGIN", 2025, day(2025, 1, 1), {{"1000", dec("0.0004")}});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->lines.empty());

  auto refused =
      opening_booking("acme", "BEGIN", 2025, day(2025, 1, 1), {{"1000", dec("400")}, {"99997", dec("-300")}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DomainError::not_balanced(dec("400"), dec("300")));
}

TEST(YearResult, CreditMinusDebitOfTheAmountsAsStored) {
  struct Case {
    std::vector<AccountSideAmount> lines;
    std::string_view result;
  };
  const Case cases[] = {
      {{}, "0"},
      {{{"8000", "Credit", "1000.00"}, {"4000", "Debit", "600.00"}}, "400.00"},
      {{{"8000", "Credit", "500.00"}, {"4000", "Debit", "800.00"}}, "-300.00"},
      // Untrimmed: an amount with spaces counts as zero; other sides count nowhere.
      {{{"8000", "Credit", " 1000.00"}, {"4000", "Debit", "600.00"}, {"4000", "debit", "5"}}, "-600.00"},
      {{{"8000", "Credit", "1.5"}, {"8000", "Credit", "x"}, {"4000", "Debit", "0.25"}}, "1.25"},
  };
  for (const Case& c : cases) {
    auto result = year_result(c.lines);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->to_string(), c.result);
  }
}

}  // namespace
}  // namespace mendavor::fiscal
