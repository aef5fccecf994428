// Debit and credit totals of stored amount texts, and dates from year, month and day.
#include "core/amounts.h"

#include <gtest/gtest.h>

#include <vector>

namespace mendavor {
namespace {

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

TEST(SumDebitCreditAmounts, AddsEachSideAndCountsBadAmountsAsZero) {
  EXPECT_EQ(sum_debit_credit_amounts({}), (DebitCreditTotals{Decimal{}, Decimal{}}));

  const std::vector<SideAmount> rows = {
      {"Debit", "100.50"}, {"Credit", " 40.25\n"},  // white space around the number
      {"Debit", "-5"},                              // a negative amount lowers its side
      {"Credit", "abc"},                            // not a number: zero
      {"Debit", ""},                                // empty: zero
      {"debit", "1000"},                            // sides are compared byte for byte
      {"CREDIT", "1000"},  {"Other", "1000"},
      {"Credit", "1_000"},  // digit separators as the decimal parser reads them
  };
  auto totals = sum_debit_credit_amounts(rows);
  EXPECT_EQ(totals.debit, dec("95.50"));
  EXPECT_EQ(totals.debit.to_string(), "95.50");  // the larger scale of the amounts added
  EXPECT_EQ(totals.credit, dec("1040.25"));
}

TEST(SumDebitCreditAmounts, AnOverflowingAmountIsLeftOutNotWrapped) {
  const std::string huge = "79228162514264337593543950335";  // the largest decimal
  const std::vector<SideAmount> rows = {{"Debit", huge}, {"Debit", "1"}, {"Credit", "2"}};
  auto totals = sum_debit_credit_amounts(rows);
  EXPECT_EQ(totals.debit, dec(huge));
  EXPECT_EQ(totals.credit, dec("2"));
}

TEST(SumSignedAmountsByAccount, DebitAddsEveryOtherSideSubtractsAndEveryAccountGetsAnEntry) {
  EXPECT_TRUE(sum_signed_amounts_by_account({}).empty());

  const std::vector<AccountSideAmount> rows = {
      {"1000", "Debit", "400.00"},
      {"1000", "Credit", " 150.5 "},  // trimmed
      {"1300", "Credit", "20"},
      {"1300", "credit", "5"},                             // any side but "Debit" subtracts
      {"1600", "Debit", "abc"},                            // unreadable: an entry of zero
      {"2000", "Debit", "79228162514264337593543950335"},  // the largest decimal ...
      {"2000", "Debit", "1"},                              // ... so this is left out
  };
  const auto balances = sum_signed_amounts_by_account(rows);
  ASSERT_EQ(balances.size(), 4u);
  EXPECT_EQ(balances.at("1000").to_string(), "249.50");
  EXPECT_EQ(balances.at("1300"), dec("-25"));
  EXPECT_TRUE(balances.at("1600").is_zero());
  EXPECT_EQ(balances.at("2000"), dec("79228162514264337593543950335"));
}

TEST(DateFromYmd, ExistingDatesAndTheErrorKeyOfOthers) {
  auto leap = date_from_ymd(2024, 2, 29);
  ASSERT_TRUE(leap);
  EXPECT_EQ(format_date(*leap), "2024-02-29");
  EXPECT_TRUE(date_from_ymd(-44, 3, 15));

  struct Case {
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t day;
    std::string_view text;
  };
  const Case refused[] = {
      {2023, 2, 29, "error.invalid_date|year=2023&month=2&day=29"},
      {2024, 0, 10, "error.invalid_date|year=2024&month=0&day=10"},
      {2024, 13, 1, "error.invalid_date|year=2024&month=13&day=1"},
      {2024, 1, 0, "error.invalid_date|year=2024&month=1&day=0"},
      {2024, 4, 31, "error.invalid_date|year=2024&month=4&day=31"},
      // chrono keeps a month or day in one byte: 257 must not pass as 1.
      {2024, 257, 1, "error.invalid_date|year=2024&month=257&day=1"},
      {2024, 1, 257, "error.invalid_date|year=2024&month=1&day=257"},
      {-40000, 1, 1, "error.invalid_date|year=-40000&month=1&day=1"},
      {2024, 4294967295u, 1, "error.invalid_date|year=2024&month=4294967295&day=1"},
  };
  for (const Case& c : refused) {
    auto date = date_from_ymd(c.year, c.month, c.day);
    ASSERT_FALSE(date) << c.text;
    EXPECT_EQ(date.error(), DomainError::validation(std::string(c.text)));
  }
}

}  // namespace
}  // namespace mendavor
