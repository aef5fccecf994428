// The margin scheme's pure rules: the VAT contained in a margin, the readers of dates and prices,
// the report's periods and the sale booking's lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "margin/margin_input.h"
#include "margin/margin_report.h"
#include "margin/margin_sale.h"
#include "margin/margin_vat.h"

namespace mendavor::margin {
namespace {

// The parse result is dereferenced unchecked, so this takes only literals known to read as a
// decimal. The scale of the text is kept: "100.00" gives figures that print with two decimals.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

TEST(ComputeMarginVat, TheVatContainedInTheMarginAtTwentyOnePercent) {
  struct Case {
    std::string_view purchase;
    std::string_view sale;
    std::string_view margin;  // exact texts: the scale is part of the answer
    std::string_view vat;
  };
  const Case cases[] = {
      {"100", "221", "121", "21"},
      {"0", "100", "100", "17.36"},   // net 82.64
      {"0", "50.5", "50.5", "8.76"},  // net 41.74
      {"100.00", "221.00", "121.00", "21.00"},
      {"100.00", "150.00", "50.00", "8.68"},  // net 41.32
      {"0", "71", "71", "12.32"},
      {"0", "0.01", "0.01", "0.00"},        // net rounds to 0.01, half to even
      {"0", "0.05", "0.05", "0.01"},        // net 0.0413 -> 0.04
      {"100", "100", "0", "0"},             // no margin, no VAT
      {"150.00", "100.00", "-50.00", "0"},  // a loss is never a negative VAT
      {"-5", "0", "5", "0.87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.purchase, c.sale));
    auto figures = compute_margin_vat(dec(c.purchase), dec(c.sale));
    ASSERT_TRUE(figures);
    // Texts are compared because 21 and 21.00 count as different answers here.
    EXPECT_EQ(figures->margin.to_string(), c.margin);
    EXPECT_EQ(figures->vat_on_margin.to_string(), c.vat);
  }
  // A margin beyond the decimal range is no answer rather than a wrapped one.
  const Decimal huge = dec("79228162514264337593543950335");
  // The margin is sale minus purchase, so a purchase of -huge asks for twice huge.
  EXPECT_FALSE(compute_margin_vat(-huge, huge));
}

TEST(MarginInput, DatesAndPricesAreReadStrictly) {
  // 2024 is a leap year, so 29 February is read and written back, while 30 February in the list
  // below has the right shape but is no calendar day.
  EXPECT_EQ(format_date(*parse_margin_date("2024-02-29")), "2024-02-29");
  for (std::string_view bad : {"2024-02-30", "31-12-2024", "2024-13-01", "", "2024-03-01x"}) {
    SCOPED_TRACE(bad);
    auto refused = parse_margin_date(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DomainError::validation("error.margin.invalid_date"));
  }
  // Whole amounts of eighteen nines pass with either sign and the next whole number, a one with
  // eighteen zeros, is refused below. The .99 shows that the upper limit is that number itself and
  // not the last whole one before it.
  for (std::string_view good : {"0", "-5", "12.50", "999999999999999999.99", "-999999999999999999"}) {
    EXPECT_TRUE(parse_price(good, "sale_price")) << good;
  }
  // The last text is one more than the huge value of the VAT test. It gets the same error as a
  // text that is no number, and the second argument supplies the field name in that error.
  for (std::string_view bad : {"12,50", "", "abc", " 5", "1e3", "1000000000000000000", "-1000000000000000000",
                               "79228162514264337593543950336"}) {
    SCOPED_TRACE(bad);
    auto refused = parse_price(bad, "purchase_price");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DomainError::validation("Invalid purchase_price"));
  }
  // A stored price is read without trimming; what does not read counts as 0.
  EXPECT_EQ(read_stored_price("12.50").to_string(), "12.50");
  EXPECT_TRUE(read_stored_price("abc").is_zero());
  // Trimming would have made this 5; the leading blank makes it unreadable, hence 0.
  EXPECT_TRUE(read_stored_price(" 5").is_zero());
}

TEST(ReportPeriod, QuartersOneToThreeAreTheirMonthsAnyOtherIsTheLastQuarter) {
  struct Case {
    // No quarter means the whole year, which differs from quarter 0: that one falls to October
    // through December.
    std::optional<std::uint8_t> quarter;
    std::string_view first;
    std::string_view last;
    std::string_view label;
  };
  // The label repeats the quarter as given even where the dates fall back to the last one, so 9
  // yields the dates of Q4 under "Q9 2024".
  const Case cases[] = {
      {std::nullopt, "2024-01-01", "2024-12-31", "2024"}, {1, "2024-01-01", "2024-03-31", "Q1 2024"},
      {2, "2024-04-01", "2024-06-30", "Q2 2024"},         {3, "2024-07-01", "2024-09-30", "Q3 2024"},
      {4, "2024-10-01", "2024-12-31", "Q4 2024"},         {0, "2024-10-01", "2024-12-31", "Q0 2024"},
      {9, "2024-10-01", "2024-12-31", "Q9 2024"},         {255, "2024-10-01", "2024-12-31", "Q255 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto period = report_period(2024, c.quarter);
    ASSERT_TRUE(period);
    EXPECT_EQ(format_date(period->first), c.first);
    EXPECT_EQ(format_date(period->last), c.last);
    EXPECT_EQ(period->label, c.label);
  }
  // A year the calendar cannot hold names the first bound.
  EXPECT_EQ(report_period(40000, 2).error(), DomainError::validation("error.invalid_date|year=40000&month=4&day=1"));
  // Without a quarter the first bound is 1 January, hence month=1, where quarter 2 above names
  // month=4. Both years lie outside the -32767 to 32767 that std::chrono::year holds.
  EXPECT_EQ(report_period(-40000, std::nullopt).error(),
            DomainError::validation("error.invalid_date|year=-40000&month=1&day=1"));
}

// A line as "nr account side amount description relation".
std::vector<std::string> shown(const Transaction& booking) {
  // Whole lists of these texts are compared, so a missing line, another order or another scale of
  // an amount fails the test.
  std::vector<std::string> lines;
  for (const TransactionLine& line : booking.lines) {
    lines.push_back(fmt::format("{} {} {} {} {} {}", line.line_nr, line.account_id, to_string(line.debit_credit),
                                line.amount.to_string(), line.description, line.relation_id.value_or("-")));
  }
  return lines;
}

TEST(SaleBooking, FiveLinesWithVatFourWithoutAndAlwaysBalanced) {
  // The order of the fields decides the role of each account: 13000 is debited for the sale price,
  // 80000 credited for the revenue, 15030 for the VAT, 30000 for the stock, and 30100 debited for
  // the cost.
  const SaleAccounts accounts{"13000", "80000", "15030", "30000", "30100"};
  struct Case {
    std::string_view purchase;
    std::string_view sale;
    std::vector<std::string> lines;
  };
  // The revenue is the sale price less the VAT: 200 - 17.36 = 182.64. Debits are then 200 + 100
  // and credits 182.64 + 17.36 + 100, both 300. Without VAT its line drops out and the stock line
  // moves up to number 3, so the numbers stay consecutive.
  const Case cases[] = {
      {"100",
       "221",
       {"1 13000 Debit 221 Verkoop margegoed: Stoel K1", "2 80000 Credit 200 Verkoop margegoed: Stoel K1",
        "3 15030 Credit 21 BTW marge: Stoel -", "4 30000 Credit 100 Uitboeken voorraad: Stoel -",
        "5 30100 Debit 100 Kostprijs margegoed: Stoel -"}},
      {"100",
       "200",
       {"1 13000 Debit 200 Verkoop margegoed: Stoel K1", "2 80000 Credit 182.64 Verkoop margegoed: Stoel K1",
        "3 15030 Credit 17.36 BTW marge: Stoel -", "4 30000 Credit 100 Uitboeken voorraad: Stoel -",
        "5 30100 Debit 100 Kostprijs margegoed: Stoel -"}},
      {"100.00",
       "100.00",
       {"1 13000 Debit 100.00 Verkoop margegoed: Stoel K1", "2 80000 Credit 100.00 Verkoop margegoed: Stoel K1",
        "3 30000 Credit 100.00 Uitboeken voorraad: Stoel -", "4 30100 Debit 100.00 Kostprijs margegoed: Stoel -"}},
      {"100",
       "60",
       {"1 13000 Debit 60 Verkoop margegoed: Stoel K1", "2 80000 Credit 60 Verkoop margegoed: Stoel K1",
        "3 30000 Credit 100 Uitboeken voorraad: Stoel -", "4 30100 Debit 100 Kostprijs margegoed: Stoel -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.purchase, c.sale));
    const auto figures = *compute_margin_vat(dec(c.purchase), dec(c.sale));
    // Sale price comes before purchase price, and both are decimals, so swapping them would still
    // compile. The period 2023/12 lies apart from the sale date in March 2024, which lets the
    // checks below tell the two sources apart.
    const SaleBookingInput input{"default",
                                 "VERKAE",
                                 "Stoel",
                                 Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{15}},
                                 {2023, 12},
                                 dec(c.sale),
                                 dec(c.purchase),
                                 figures.vat_on_margin,
                                 "K1"};
    const Transaction booking = sale_booking(input, accounts);
    EXPECT_EQ(shown(booking), c.lines);
    EXPECT_EQ(booking.description, "Verkoop margegoed: Stoel");
    EXPECT_EQ(std::tie(booking.fiscal_year, booking.period_number), std::make_tuple(2023, std::uint8_t{12}));
    Decimal debit, credit;
    for (const TransactionLine& line : booking.lines) {
      (line.debit_credit == DebitCredit::Debit ? debit : credit) += line.amount;
      EXPECT_EQ(format_date(line.effective_date), "2024-03-15");
    }
    // The totals can carry different scales, such as 300 against 300.00, so they are compared as
    // values and not as texts.
    EXPECT_EQ(debit, credit);
  }
}

}  // namespace
}  // namespace mendavor::margin
