// The columns of a report (labels, date conditions, leap years, the current-year fallback), the
// percentage rule and the derived cells, and the insights with their Dutch sentences, rounding,
// thresholds and order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "custom_reports/report_columns.h"
#include "custom_reports/report_insights.h"

namespace mendavor::custom_reports {
namespace {

using namespace std::chrono;

// value() throws on an unreadable text, so a typing error in a case stops the test instead of
// passing on a wrong number.
Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

ColumnSpec period(ReportGranularity granularity) {
  return {ColumnSpec::Period{granularity}};
}

std::vector<std::string> labels(const std::vector<ReportColumn>& columns) {
  std::vector<std::string> out;
  for (const ReportColumn& c : columns) out.push_back(c.label);
  return out;
}

// Derived columns have no condition of their own, as they are computed from other cells. The
// marker text keeps them comparable as strings.
std::string condition(const ReportColumn& column) {
  return column.condition() ? *column.condition() : "<derived>";
}

class ReportColumnsTest : public ::testing::Test {
 protected:
  // The clock setting outlives a test, so it is cleared after each one; otherwise later tests
  // would still see the fixed date.
  void TearDown() override { clock::set_for_testing(std::nullopt); }
};

TEST_F(ReportColumnsTest, PeriodColumnsSpanWholeMonthsQuartersAndYears) {
  struct Case {
    ColumnSpec choice;  // which columns
    std::string_view from, to;
    std::vector<std::string> labels;
    std::vector<std::string> conditions;  // of the first columns
  };
  // A bound in the middle of a period widens to the whole of it: 10 to 11 February gives all of
  // February, and 15 November with quarters starts at 1 October. The Februaries follow the century
  // rule: 29 days in 2024 and 2000, 28 in 2023 and 1900. An end before the start gives no columns.
  const Case cases[] = {
      {{ColumnSpec::Total{}}, "2024-01-01", "2024-12-31", {"Totaal"}, {"1=1"}},
      {period(ReportGranularity::Month),
       "2024-01-01",
       "2024-03-31",
       {"jan-2024", "feb-2024", "mrt-2024"},
       {"t.date >= '2024-01-01' AND t.date <= '2024-01-31'", "t.date >= '2024-02-01' AND t.date <= '2024-02-29'"}},
      {period(ReportGranularity::Month),
       "2023-02-10",
       "2023-02-11",
       {"feb-2023"},
       {"t.date >= '2023-02-01' AND t.date <= '2023-02-28'"}},
      {period(ReportGranularity::Month),
       "1900-02-01",
       "1900-02-01",
       {"feb-1900"},
       {"t.date >= '1900-02-01' AND t.date <= '1900-02-28'"}},
      {period(ReportGranularity::Month),
       "2000-02-01",
       "2000-02-01",
       {"feb-2000"},
       {"t.date >= '2000-02-01' AND t.date <= '2000-02-29'"}},
      {period(ReportGranularity::Month),
       "2023-11-20",
       "2024-02-10",
       {"nov-2023", "dec-2023", "jan-2024", "feb-2024"},
       {"t.date >= '2023-11-01' AND t.date <= '2023-11-30'", "t.date >= '2023-12-01' AND t.date <= '2023-12-31'"}},
      {period(ReportGranularity::Month),
       "2024-03-15",
       "2024-03-31",
       {"mrt-2024"},
       {"t.date >= '2024-03-01' AND t.date <= '2024-03-31'"}},
      {period(ReportGranularity::Quarter),
       "2023-11-15",
       "2024-02-10",
       {"Q4 2023", "Q1 2024"},
       {"t.date >= '2023-10-01' AND t.date <= '2023-12-31'", "t.date >= '2024-01-01' AND t.date <= '2024-03-31'"}},
      {period(ReportGranularity::Quarter),
       "2024-05-01",
       "2024-08-01",
       {"Q2 2024", "Q3 2024"},
       {"t.date >= '2024-04-01' AND t.date <= '2024-06-30'", "t.date >= '2024-07-01' AND t.date <= '2024-09-30'"}},
      {period(ReportGranularity::Year),
       "2022-06-01",
       "2024-01-31",
       {"2022", "2023", "2024"},
       {"t.date >= '2022-01-01' AND t.date <= '2022-12-31'"}},
      {period(ReportGranularity::Month), "2024-05-01", "2024-04-30", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + std::string(c.to));
    auto columns = build_report_columns(c.choice, c.from, c.to);
    EXPECT_EQ(labels(columns), c.labels);
    // Counting works without building the list, so it could drift from the builder; each case
    // holds the two together.
    EXPECT_EQ(count_report_columns(c.choice, c.from, c.to), c.labels.size());
    // Only the conditions written in the case are compared. The second bound keeps a too short
    // list from being read past its end; the labels above have already reported it.
    for (std::size_t i = 0; i < c.conditions.size() && i < columns.size(); ++i) {
      EXPECT_EQ(condition(columns[i]), c.conditions[i]);
    }
  }
}

TEST_F(ReportColumnsTest, ABoundThatIsNoDateFallsBackToTheCurrentUtcYear) {
  // Each bound falls back by itself: a bad start becomes 1 January 2026 and a bad end 31 December
  // 2026. Month 13 therefore gives Q1 and Q2 up to the good end in June, and "eind" gives November
  // and December.
  clock::set_for_testing(sys_days(2026y / 6 / 15));
  EXPECT_EQ(labels(build_report_columns(period(ReportGranularity::Quarter), "2024-13-01", "2026-06-30")),
            (std::vector<std::string>{"Q1 2026", "Q2 2026"}));
  EXPECT_EQ(labels(build_report_columns(period(ReportGranularity::Month), "2026-11-01", "eind")),
            (std::vector<std::string>{"nov-2026", "dec-2026"}));
  EXPECT_EQ(labels(build_report_columns(period(ReportGranularity::Year), "x", "y")),
            (std::vector<std::string>{"2026"}));
  // Centuries of months are counted, not built.
  EXPECT_EQ(count_report_columns(period(ReportGranularity::Month), "0001-01-01", "9999-12-31"), 119988u);
}

TEST_F(ReportColumnsTest, ComparisonsListTheCurrentYearFirstWithTheirDerivedColumns) {
  // The years are in the choice itself, so the empty bounds have no effect here. The flag adds the
  // two derived columns.
  auto yearly = build_report_columns({ColumnSpec::Comparison{2024, 2023, true}}, "", "");
  EXPECT_EQ(labels(yearly), (std::vector<std::string>{"2024", "2023", "Δ", "%"}));
  EXPECT_EQ(condition(yearly[1]), "t.date >= '2023-01-01' AND t.date <= '2023-12-31'");
  // The numbers are positions in the column list, minuend first: this cell is column 0 less column
  // 1.
  EXPECT_EQ(yearly[2].kind, (ReportColumnKind{ReportColumnKind::Delta{0, 1}}));
  EXPECT_EQ(yearly[3].kind, (ReportColumnKind{ReportColumnKind::Pct{0, 1}}));
  EXPECT_EQ(labels(build_report_columns({ColumnSpec::Comparison{2023, 2024, false}}, "", "")),
            (std::vector<std::string>{"2023", "2024"}));

  auto monthly =
      build_report_columns({ColumnSpec::PeriodComparison{ReportGranularity::Month, 2024, 2023, true}}, "", "");
  // Twelve months of four columns each. The assertion stops the test here, since the positions
  // read below would not exist in a shorter list.
  ASSERT_EQ(monthly.size(), 48u);
  const std::vector<std::string> monthly_labels = labels(monthly);
  EXPECT_EQ(std::vector<std::string>(monthly_labels.begin(), monthly_labels.begin() + 5),
            (std::vector<std::string>{"jan-2024", "jan-2023", "Δ-jan", "%-jan", "feb-2024"}));
  EXPECT_EQ(monthly.back().label, "%-dec");
  EXPECT_EQ(condition(monthly[4]), "t.date >= '2024-02-01' AND t.date <= '2024-02-29'");
  EXPECT_EQ(condition(monthly[5]), "t.date >= '2023-02-01' AND t.date <= '2023-02-28'");
  // Positions count through the whole list, not within the month: February's group starts at 4, so
  // its difference takes columns 4 and 5.
  EXPECT_EQ(monthly[6].kind, (ReportColumnKind{ReportColumnKind::Delta{4, 5}}));
  EXPECT_EQ(
      build_report_columns({ColumnSpec::PeriodComparison{ReportGranularity::Month, 2024, 2023, false}}, "", "").size(),
      24u);
  EXPECT_EQ(
      labels(build_report_columns({ColumnSpec::PeriodComparison{ReportGranularity::Quarter, 2024, 2023, true}}, "", ""))
          .at(3),
      "%-Q1");
  EXPECT_EQ(
      labels(build_report_columns({ColumnSpec::PeriodComparison{ReportGranularity::Year, 2024, 2023, true}}, "", "")),
      (std::vector<std::string>{"Jaar-2024", "Jaar-2023", "Δ-Jaar", "%-Jaar"}));
  // A month number past 12 gives a placeholder label instead of reading outside the list of names.
  EXPECT_EQ(collect_month_labels(11, 13), (std::vector<std::string>{"nov", "dec", "??"}));
}

TEST_F(ReportColumnsTest, PercentageChangeAndDerivedCells) {
  struct Case {
    std::string_view a, b, pct;
  };
  // The change is (a - b) / |b| * 100: from -100 to -50 it is 50 / 100, so 50.0. A base of zero
  // gives the largest decimal, even when both are zero, and so does a result that overflows. The
  // texts also fix the scale, such as -87.500 for 1 against 8.
  const Case cases[] = {
      {"1200.00", "1000.00", "20.0"},
      {"800", "1000", "-20.0"},
      {"-50", "-100", "50.0"},  // a negative base reports an improvement as positive
      {"5", "0", "79228162514264337593543950335"},
      {"0", "0.00", "79228162514264337593543950335"},
      {"1", "8", "-87.500"},
      {"79228162514264337593543950335", "-1", "79228162514264337593543950335"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(percentage_change(dec(c.a), dec(c.b)).to_string(), c.pct);
  }
  auto columns = build_report_columns({ColumnSpec::Comparison{2024, 2023, true}}, "", "");
  // The nines are fillers that must be overwritten, while the two source cells stay as they are.
  // The difference is 150.50 and, with a base of zero, the percentage is the largest decimal.
  std::vector<Decimal> cells{dec("150.50"), dec("0"), dec("9"), dec("9")};
  fill_derived_cells(columns, cells);
  EXPECT_EQ(cells[0].to_string(), "150.50");
  EXPECT_EQ(cells[2].to_string(), "150.50");
  EXPECT_EQ(cells[3].to_string(), "79228162514264337593543950335");
}

// Rows of one monthly period comparison with variance; only January carries amounts.
std::vector<ReportRow> january_rows(const std::vector<std::pair<std::string_view, std::string_view>>& amounts) {
  std::vector<ReportRow> rows;
  int n = 0;
  for (const auto& [current, previous] : amounts) {
    // Codes count up from 8000; the first row is "Omzet" and the later ones "R1", "R2" and so on,
    // which lets the order be checked by label. The 48 cells match twelve months of four columns.
    ReportRow row{fmt::format("{}", 8000 + n), n == 0 ? "Omzet" : fmt::format("R{}", n), std::vector<Decimal>(48)};
    // Cells 0 and 1 are January of this year and of the last. The derived cells 2 and 3 are not
    // filled in, so the insights must work out the difference themselves.
    row.cells[0] = dec(current);
    row.cells[1] = dec(previous);
    rows.push_back(std::move(row));
    ++n;
  }
  return rows;
}

// The configuration's last three values are the least percentage, the least amount and the
// greatest number of insights. The columns are built from the same comparison, as cells are found
// by position.
std::vector<Insight> insights_of(const std::vector<ReportRow>& rows, InsightConfig config = {true, 20.0, 100.0, 5}) {
  const ColumnSpec comparison{ColumnSpec::PeriodComparison{ReportGranularity::Month, 2024, 2023, true}};
  return build_insights(comparison, build_report_columns(comparison, "", ""), rows, config);
}

TEST_F(ReportColumnsTest, InsightsSayWhatChangedInDutch) {
  struct Case {
    std::string_view current, previous;
    InsightConfig config;
    std::string sentence;  // empty: no insight
    std::string_view direction = "increase";
  };
  // Both thresholds are inclusive: 600 against 500 is exactly 20 % and 100 and is reported.
  // Amounts and percentages round half to even: 1.125 against 1 differs by 0.125, shown as €0,12
  // and 12%, while 1.135 gives €0,14 and 14%. Direction follows the signed difference, so -250.5
  // against -100 is a decrease, though the sentence shows its size without a sign.
  const Case cases[] = {
      {"1200.00",
       "1000.00",
       {true, 20.0, 100.0, 5},
       "Omzet is in jan €200,00 (20%) hoger dan vorig jaar (nu €1200,00, was €1000,00)."},
      {"800",
       "1000",
       {true, 20.0, 100.0, 5},
       "Omzet is in jan €200,00 (20%) lager dan vorig jaar (nu €800,00, was €1000,00).",
       "decrease"},
      {"500", "0", {true, 20.0, 100.0, 5}, "Omzet heeft in jan een nieuwe post van €500,00 (vorig jaar nog €0)."},
      {"1100", "1000", {true, 20.0, 100.0, 5}, ""},  // 10 % is below the percent threshold
      {"600",
       "500",
       {true, 20.0, 100.0, 5},
       "Omzet is in jan €100,00 (20%) hoger dan vorig jaar (nu €600,00, was €500,00)."},
      {"599.99", "500", {true, 0.0, 100.0, 5}, ""},  // 99.99 is below the amount threshold
      {"1.125", "1", {true, 0.0, 0.01, 5}, "Omzet is in jan €0,12 (12%) hoger dan vorig jaar (nu €1,12, was €1,00)."},
      {"1.135", "1", {true, 0.0, 0.01, 5}, "Omzet is in jan €0,14 (14%) hoger dan vorig jaar (nu €1,14, was €1,00)."},
      {"-250.5",
       "-100",
       {true, 0.0, 0.01, 5},
       "Omzet is in jan €150,50 (150%) lager dan vorig jaar (nu €-250,50, was €-100,00).",
       "decrease"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " vs " + std::string(c.previous));
    auto insights = insights_of(january_rows({{c.current, c.previous}}), c.config);
    if (c.sentence.empty()) {
      // The loop moves on here, since the checks below read the first insight.
      EXPECT_TRUE(insights.empty());
      continue;
    }
    ASSERT_EQ(insights.size(), 1u);
    EXPECT_EQ(insights[0].sentence_nl, c.sentence);
    EXPECT_EQ(insights[0].direction, c.direction);
    EXPECT_EQ(insights[0].period_label, "jan");
    EXPECT_EQ(insights[0].row_code, "8000");
  }
  auto first = insights_of(january_rows({{"1200.00", "1000.00"}}));
  // The insight keeps the exact signed numbers; rounding and dropping the sign happen only in the
  // sentence.
  EXPECT_EQ(first[0].delta.to_string(), "200.00");
  EXPECT_EQ(first[0].pct->to_string(), "20.0");
  // With nothing last year there is no percentage to give. The insight leaves it out instead of
  // carrying the largest decimal that percentage_change returns, and the 20 % threshold does not
  // hold it back.
  EXPECT_FALSE(insights_of(january_rows({{"500", "0"}}))[0].pct.has_value());
  EXPECT_EQ(insights_of(january_rows({{"800", "1000"}}))[0].pct->to_string(), "-20.0");
  // A division without an end is checked by its first digits only, so the rounding of the last one
  // stays free.
  EXPECT_TRUE(percentage_change(dec("1"), dec("3")).to_string().starts_with("-66.666666666666666666666666"));
}

TEST_F(ReportColumnsTest, InsightsKeepTheLargestChangesStablyAndNeedComparedYears) {
  // Ten rows; the differences 100, 300, 300, 200, ... : the two of 300 in row order, then 200.
  auto rows = january_rows({{"200", "100"},
                            {"400", "100"},
                            {"700", "400"},
                            {"300", "100"},
                            {"150", "0"},
                            {"101", "0"},
                            {"120", "0"},
                            {"110", "0"},
                            {"105", "0"},
                            {"0", "100"}});
  // Three places, so the cut falls after R3 with 200. R1 and R2 tie at 300 and must keep their row
  // order, which an unstable sort would not promise.
  auto top = insights_of(rows, {true, 0.0, 100.0, 3});
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].row_label, "R1");
  EXPECT_EQ(top[1].row_label, "R2");
  EXPECT_EQ(top[2].row_label, "R3");
  // The last row fell from 100 to 0. It counts by the size of its change, so all ten rows reach
  // the threshold of 100.
  EXPECT_EQ(insights_of(rows, {true, 0.0, 100.0, 100}).size(), 10u);

  // The pairs of a quarterly comparison carry Q1..Q4, of a yearly one and of a Comparison "jaar".
  const ColumnSpec quarters{ColumnSpec::PeriodComparison{ReportGranularity::Quarter, 2024, 2023, false}};
  // Without variance a quarter takes two cells instead of four, so the pair for Q4 starts at 6. A
  // fixed step of four would take that cell for another quarter or miss it.
  ReportRow row{"1", "r", std::vector<Decimal>(8)};
  row.cells[6] = dec("500");
  // The braces make a view of one row, which must stay alive during the call.
  auto q = build_insights(quarters, build_report_columns(quarters, "", ""), {&row, 1}, {true, 20.0, 100.0, 5});
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].period_label, "Q4");
  const ColumnSpec years{ColumnSpec::Comparison{2024, 2023, true}};
  ReportRow yearly{"1", "r", {dec("500"), dec("0"), dec("0"), dec("0")}};
  EXPECT_EQ(build_insights(years, build_report_columns(years, "", ""), {&yearly, 1}, {true, 20.0, 100.0, 5})
                .at(0)
                .period_label,
            "jaar");
  // A total has no earlier year to compare with, so even thresholds of zero give no insight.
  const ColumnSpec total{ColumnSpec::Total{}};
  ReportRow plain{"1", "r", {dec("500")}};
  EXPECT_TRUE(build_insights(total, build_report_columns(total, "", ""), {&plain, 1}, {true, 0.0, 0.0, 5}).empty());
}

TEST_F(ReportColumnsTest, EuroTextsAndThresholds) {
  EXPECT_EQ(euro_text(dec("1200")), "1200,00");
  // Also a tie to the even digit, with the sign kept. The text has a decimal comma, no grouping of
  // thousands and no euro sign.
  EXPECT_EQ(euro_text(dec("-0.125")), "-0,12");
  EXPECT_EQ(euro_text(dec("1234567.5")), "1234567,50");
  // The largest decimal has no room for two more digits, so the zeros must be added in the text
  // and not by rescaling the number.
  EXPECT_EQ(euro_text(dec("79228162514264337593543950335")), "79228162514264337593543950335,00");
  EXPECT_EQ(threshold_decimal(20.0).to_string(), "20");
  // The threshold arrives as a binary double, which cannot hold 0.1 exactly; it must come out as
  // the short decimal, or comparisons at the edge would go wrong.
  EXPECT_EQ(threshold_decimal(0.1).to_string(), "0.1");
  // A number too large for the decimal type, and NaN below, become zero instead of an error.
  EXPECT_EQ(threshold_decimal(1e40).to_string(), "0");
  EXPECT_EQ(threshold_decimal(std::numeric_limits<double>::quiet_NaN()).to_string(), "0");
}

}  // namespace
}  // namespace mendavor::custom_reports
