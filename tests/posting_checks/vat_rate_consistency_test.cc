/*
 * Checks the comparison of a booking's VAT, as a whole percentage of its revenue, with that of the
 * same relation's bookings in the 180 days before it. sale() stores the history, check() stores
 * and checks a new sale of the same shape, and diff() spells out the expected finding. A finding
 * needs at least three history bookings and a gap of five points or more after rounding. The two
 * sides are summed and rounded by different rules, so tests that look alike can differ in their
 * result.
 */
#include "posting_checks/vat_rate_consistency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "checks_fixture.h"

namespace mendavor::posting_checks {
namespace {

constexpr std::string_view kDate = "2024-06-15";

// Accounts: 1300 debtors, 1600 VAT payable, 1700 VAT payable without a ledger account, 8000 and
// 8100 revenue.
class VatRateConsistency : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    account("acme", "1300", "Debiteuren", AccountType::Balance);
    account("acme", "1600", "Te betalen btw", AccountType::Balance);
    account("acme", "8000", "Omzet hoog", AccountType::ProfitLoss);
    account("acme", "8100", "Omzet laag", AccountType::ProfitLoss);
    // H and L share account 1600. A sum that joined the lines to the codes without care would
    // count its VAT twice, and 9.00 on 100.00 would come out as 18.
    for (auto [code, to_pay] : {std::pair{"H", "1600"}, std::pair{"L", "1600"}, std::pair{"X", "1700"}}) {
      // The rate is 21 for all three codes, yet a sale with 9.00 VAT is expected to count as 9:
      // the percentage comes from the booked amounts, not from the code.
      ASSERT_TRUE(
          pool().execute("INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) VALUES ('acme', "
                         "?1, ?1, '21', ?2)",
                         {code, to_pay}));
    }
  }

  // A sale to relation R `days` before kDate: revenue and VAT on credit lines carrying the relation.
  void sale(int days_before, std::string_view revenue, std::string_view vat, std::string vat_account = "1600") {
    // The debtor line is there to carry the relation; its amount of 0 can't affect a sum.
    store(booking(
        shift(kDate, -days_before),
        {{"1300", "0", D, "R"}, {"8000", std::string(revenue), C, "R"}, {vat_account, std::string(vat), C, "R"}}));
  }

  std::vector<Warning> check(std::string_view revenue, std::string_view vat, std::string vat_account = "1600") {
    // The debtor line comes first because the check takes its relation from the first line that
    // names one. The booking is dated kDate, and since the window ends the day before, it can't
    // count as its own history.
    return store_and_run(VatRateConsistencyCheck(), booking(kDate, {{"1300", "0", D, "R"},
                                                                    {"8000", std::string(revenue), C, "R"},
                                                                    {vat_account, std::string(vat), C, "R"}}));
  }

  // The percentages are whole numbers, `current` for the new booking and `history` for the earlier
  // ones. `txs` counts bookings, not lines.
  static Warning diff(std::int64_t current, std::int64_t history, std::int64_t txs) {
    return {
        "vat_rate_consistency",
        Severity::Warning,
        "check.vat_rate_consistency.diff",
        {{"relation_id", std::string("R")}, {"current_pct", current}, {"history_pct", history}, {"history_txs", txs}}};
  }
};

TEST_F(VatRateConsistency, FlagsADifferenceOfFivePointsOrMore) {
  struct Case {
    std::string name;
    std::vector<int> history_days;  // days before the booking of each 100.00 sale with `history_vat` VAT
    std::string history_vat;
    std::string vat;  // on a new sale of 100.00
    std::vector<Warning> expected;
  };
  // The gap is taken between the rounded figures. A history of 20.50 per 100.00 becomes 21, five
  // above 16, and is flagged; a booking of 20.50 becomes 20, four above 16, and is not.
  const Case cases[] = {
      {"21 against 9", {10, 20, 30}, "9.00", "21.00", {diff(21, 9, 3)}},
      {"only two history bookings", {10, 20}, "9.00", "21.00", {}},
      {"difference 4", {10, 20, 30}, "17.00", "21.00", {}},
      {"difference 5", {10, 20, 30}, "16.00", "21.00", {diff(21, 16, 3)}},
      {"downwards", {10, 20, 30}, "21.00", "9.00", {diff(9, 21, 3)}},
      {"the same day is not history", {0, 10, 20}, "9.00", "21.00", {}},
      {"180 days back is history", {180, 10, 20}, "9.00", "21.00", {diff(21, 9, 3)}},
      {"181 days back is not", {181, 10, 20}, "9.00", "21.00", {}},
      {"history rounds half away from zero", {10, 20, 30}, "20.50", "16.00", {diff(16, 21, 3)}},
      {"booking rounds half to even", {10, 20, 30}, "16.00", "21.50", {diff(22, 16, 3)}},
      {"booking rounds half to even, down", {10, 20, 30}, "16.00", "20.50", {}},  // 20 against 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the three sales of the first case would still be there for the second, which
    // expects too little history. The accounts and VAT codes stay.
    ASSERT_TRUE(pool().execute("DELETE FROM transactions"));
    for (int days : c.history_days) sale(days, "100.00", c.history_vat);
    EXPECT_EQ(check("100.00", c.vat), c.expected);
  }
}

TEST_F(VatRateConsistency, NeedsARelationOnTheFirstLineThatNamesOne) {
  for (int days : {10, 20, 30}) sale(days, "100.00", "9.00");
  VatRateConsistencyCheck check;
  // Without a relation there is no history to compare with. In the case after this one, the empty
  // text on the first line already settles the matter, and the R on later lines is not tried.
  EXPECT_TRUE(run(check, booking(kDate, {{"1300", "121.00", D}, {"8000", "100.00", C}, {"1600", "21.00", C}})).empty());
  EXPECT_TRUE(
      run(check, booking(kDate, {{"1300", "121.00", D, ""}, {"8000", "100.00", C, "R"}, {"1600", "21.00", C, "R"}}))
          .empty());
  // Lines without the relation still count in the booking's sums.
  EXPECT_EQ(run(check, booking(kDate, {{"1300", "121.00", D, "R"}, {"8000", "100.00", C}, {"1600", "21.00", C}})),
            (std::vector<Warning>{diff(21, 9, 3)}));
}

TEST_F(VatRateConsistency, OnlyCreditRevenueCounts) {
  // The history is large enough for 21 against 9 to be flagged, so the empty result is due to the
  // debit side.
  for (int days : {10, 20, 30}) sale(days, "100.00", "9.00");
  // A credit note booked on the debit side has no revenue.
  EXPECT_TRUE(
      run(VatRateConsistencyCheck(), booking(kDate, {{"8000", "100.00", D, "R"}, {"1600", "21.00", D, "R"}})).empty());
}

TEST_F(VatRateConsistency, HistoryCountsOnlyLinesCarryingTheRelation) {
  // Only the debtor line names the relation: three history bookings, but no history revenue.
  for (int days : {10, 20, 30}) {
    // All three bookings count towards the minimum, but their revenue and VAT lines don't name R
    // and stay out of the history sums. That leaves a revenue of zero, on which no percentage can
    // be based.
    store(booking(shift(kDate, -days), {{"1300", "109.00", D, "R"}, {"8000", "100.00", C}, {"1600", "9.00", C}}));
  }
  EXPECT_TRUE(check("100.00", "21.00").empty());
}

TEST_F(VatRateConsistency, AVatAccountOutsideTheChartCountsOnlyForTheBooking) {
  for (int days : {10, 20, 30}) sale(days, "100.00", "21.00", "1700");
  // 1700 belongs to VAT code X but is no ledger account. The booking's own sum takes it, giving
  // 21; the history sum skips it, giving 0 on a revenue of 300.00.
  EXPECT_EQ(check("100.00", "21.00", "1700"), (std::vector<Warning>{diff(21, 0, 3)}));
}

// The count takes every booking with a line of the relation, on whatever account; the sums only
// lines on the company's ledger accounts.
TEST_F(VatRateConsistency, TheCountTakesTheRelationsLinesOnAnyAccount) {
  // These two give 18.00 on 200.00, so 9 percent. The next booking adds nothing to either sum but
  // brings the count to the required three.
  for (int days : {10, 20}) sale(days, "100.00", "9.00");
  store(booking(shift(kDate, -30), {{"9999", "50.00", C, "R"}, {"8000", "50.00", D}}));  // 9999: no ledger account
  EXPECT_EQ(check("100.00", "21.00"), (std::vector<Warning>{diff(21, 9, 3)}));
}

TEST_F(VatRateConsistency, ReadsOnlyItsOwnCompany) {
  for (const char* company : {"other"}) {
    for (int days : {10, 20, 30}) {
      store(booking(shift(kDate, -days), {{"8000", "100.00", C, "R"}, {"1600", "9.00", C, "R"}}, "sale", company));
    }
  }
  // The other company's three sales would make this 21 against 9 if they were read for acme.
  EXPECT_TRUE(check("100.00", "21.00").empty());
}

TEST(VatPercentages, RoundEachByItsOwnRule) {
  auto dec = [](std::string_view text) { return *Decimal::parse(text); };
  // A half goes to the even neighbour: 20.5 down to 20, 21.5 up to 22.
  EXPECT_EQ(booking_vat_percentage(dec("20.5"), dec("100")), 20);
  EXPECT_EQ(booking_vat_percentage(dec("21.5"), dec("100")), 22);
  EXPECT_EQ(booking_vat_percentage(dec("1"), dec("3")), 33);
  EXPECT_EQ(booking_vat_percentage(dec("-21"), dec("100")), -21);
  EXPECT_EQ(booking_vat_percentage(dec("100000000000000000000"), dec("1")), 0);              // beyond 64 bits
  EXPECT_EQ(booking_vat_percentage(dec("70000000000000000000000000000"), dec("0.001")), 0);  // beyond decimals

  // Here a half goes away from zero, so 20.5 becomes 21 where the booking's rule gives 20.
  EXPECT_EQ(history_vat_percentage(20.5, 100.0), 21);
  EXPECT_EQ(history_vat_percentage(-20.5, 100.0), -21);
  EXPECT_EQ(history_vat_percentage(9.0, 100.0), 9);
  // A result beyond 64 bits stops at the nearest limit, whereas the booking's function gives 0.
  // The limit must be applied before the conversion, since converting a double that is out of
  // range to an integer is undefined.
  EXPECT_EQ(history_vat_percentage(1e30, 1.0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(history_vat_percentage(-1e30, 1.0), std::numeric_limits<std::int64_t>::min());
  // NaN compares false with both limits, so a range test alone would let it through to the
  // conversion.
  EXPECT_EQ(history_vat_percentage(std::nan(""), 1.0), 0);
}

}  // namespace
}  // namespace mendavor::posting_checks
