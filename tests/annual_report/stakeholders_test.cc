// The stakeholder roles, the fold of a stakeholder's booking lines, a stakeholder's share of the
// result, and the dates and sides of the two year-end corrections.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "annual_report/stakeholders.h"
#include "annual_report/year_end_corrections.h"

namespace mendavor::annual_report {
namespace {

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

TEST(StakeholderRoleTest, OnlyTheSevenRoleTextsAsWrittenPass) {
  for (std::string_view role : STAKEHOLDER_ROLES) EXPECT_TRUE(validate_stakeholder_role(role)) << role;
  for (std::string_view role : {"Partner", "partner ", "", "vennoot", "board"}) {
    auto refused = validate_stakeholder_role(role);
    ASSERT_FALSE(refused) << role;
    EXPECT_EQ(refused.error().text(),
              "Invalid stakeholder role '" + std::string(role) +
                  "' (must be one of: owner, partner, limited_partner, managing_partner, shareholder, board_member, "
                  "member)");
  }
}

// Period 0 and the `Opening` journal make the opening figure (credit positive); a booking whose
// journal row is missing does not; unreadable amounts count as zero and unknown sides nowhere.
TEST(MovementFoldTest, OpeningLinesAndTheYearsLinesAreKeptApart) {
  MovementFold fold;
  const std::tuple<std::string_view, std::string_view, int, std::optional<std::string_view>> lines[] = {
      {"Credit", "1500.00", 0, "Memorial"}, {"Debit", "100", 0, std::nullopt}, {"Credit", "40", 5, "Opening"},
      {"Debit", "200.5", 3, std::nullopt},  {"Credit", "50", 3, "Memorial"},   {"Debit", "x", 3, "Memorial"},
      {"debit", "999", 3, "Memorial"},      {"Credit", "7", 4, "opening"},
  };
  for (const auto& [side, amount, period, journal] : lines) ASSERT_TRUE(fold.add(side, amount, period, journal));
  auto result = fold.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->opening_balance.to_string(), "1440.00");
  EXPECT_EQ(result->period_debit.to_string(), "200.5");
  EXPECT_EQ(result->period_credit.to_string(), "57");
  EXPECT_EQ(MovementFold().result()->opening_balance.to_string(), "0");
}

TEST(MovementFoldTest, TotalsBeyondTheDecimalRangeAreRefused) {
  MovementFold fold;
  ASSERT_TRUE(fold.add("Credit", "79228162514264337593543950335", 1, std::nullopt));
  auto refused = fold.add("Credit", "1", 1, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kAmountOutOfRange);
}

TEST(CapitalShareTest, TheClosingBalanceAddsTheUnroundedParts) {
  const AccountMovements movements{
      .opening_balance = dec("1500.00"), .period_debit = dec("200.5"), .period_credit = dec("50")};
  auto share = capital_share(dec("1000.01"), dec("33.33"), dec("12.5"), movements);
  ASSERT_TRUE(share);
  EXPECT_EQ(share->profit_share.to_string(), "333.303333");
  EXPECT_EQ(share->closing_balance.to_string(), "1695.303333");
  auto loss = capital_share(dec("-10"), dec("50"), Decimal{}, AccountMovements{});
  EXPECT_EQ(loss->closing_balance.to_string(), "-5.0");
}

// The period's own days date it: a year from January keeps the 28th of the month (the 31st of
// December in period 12), a year from April dates period 12 on 31 March.
TEST(YearEndCorrectionTest, TheInventoryDateFollowsThePeriod) {
  const std::tuple<unsigned, int, std::string_view> cases[] = {
      {1, 12, "2024-12-31"}, {1, 0, "2024-01-28"},   {1, 1, "2024-01-28"},  {1, 2, "2024-02-28"},
      {1, 13, "2024-12-28"}, {1, 255, "2024-12-28"}, {4, 12, "2025-03-31"}, {4, 11, "2025-02-28"},
      {4, 0, "2024-04-28"},  {4, 13, "2025-03-28"}};
  for (const auto& [start_month, period, day] : cases) {
    const auto number = static_cast<std::uint8_t>(period);
    const auto days = ledger::calendar_period_days(start_month, 2024, inventory_dating_period(number));
    EXPECT_EQ(format_date(inventory_mutation_date(days, number)), day) << start_month << " " << period;
  }
  EXPECT_TRUE(require_inventory_year(2024, 3));
  EXPECT_EQ(require_inventory_year(40000, 3).error().text(), "Ongeldige periode/datum: 3/40000");
}

// The sign of the difference picks the sides; both lines carry its absolute value.
TEST(YearEndCorrectionTest, TheSignPicksTheSidesOfTheTwoLines) {
  const Date day = Date{std::chrono::year{2024}, std::chrono::January, std::chrono::day{1}};
  for (auto [difference, target_side] : {std::pair{"-12.50", DebitCredit::Debit}, {"12.50", DebitCredit::Credit}}) {
    auto booking = capital_correction_booking({.company_id = "c",
                                               .journal_id = "BEGIN",
                                               .description = "d",
                                               .fiscal_year = 2024,
                                               .target_account_id = "0600",
                                               .offset_account_id = "0999",
                                               .stakeholder_name = "A",
                                               .difference = dec(difference)},
                                              day);
    ASSERT_EQ(booking.lines.size(), 2u);
    EXPECT_EQ(booking.period_number, 0);
    EXPECT_EQ(booking.lines[0].debit_credit, target_side);
    EXPECT_NE(booking.lines[1].debit_credit, target_side);
    EXPECT_EQ(booking.lines[0].amount.to_string(), "12.50");
    EXPECT_EQ(booking.lines[1].amount.to_string(), "12.50");
  }
  auto inventory =
      inventory_mutation_booking({.company_id = "c",
                                  .journal_id = "MEMO",
                                  .description = "d",
                                  .fiscal_year = 2024,
                                  .period_number = 13,
                                  .voorraad_account_id = "3000",
                                  .kostprijs_account_id = "7000",
                                  .mutation = dec("3")},
                                 Date{std::chrono::year{2024}, std::chrono::December, std::chrono::day{28}});
  EXPECT_EQ(inventory.period_number, 13);
  EXPECT_EQ(inventory.lines[0].debit_credit, DebitCredit::Debit);
  EXPECT_EQ(inventory.lines[1].debit_credit, DebitCredit::Credit);
}

}  // namespace
}  // namespace mendavor::annual_report
