// The report statement: its exact text and binds for the row choices, measures, filters and
// orders, and the report period the engine resolves.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "custom_reports/report_columns.h"
#include "custom_reports/report_engine.h"

namespace mendavor::custom_reports {
namespace {

using namespace std::chrono;

// Reads a definition without running `validate_report_config`, so tests can hand the engine values
// which that check refuses, such as account group levels 0 and 9.
ReportConfig config_of(std::string_view text) {
  auto config = parse_report_config(text);
  // An expectation is used because a fatal assertion returns without a value, which a function
  // with a result can't do. The error text is evaluated only when the expectation fails.
  EXPECT_TRUE(config) << config.error().text();
  // Falls back to a default definition after a failed read, so the test goes on to report its
  // other differences instead of dereferencing an error.
  return config.value_or(ReportConfig{});
}

// The period is resolved once and passed on to both the columns and the statement, so the two work
// from the same dates. "acme" is the company, which the tests expect back as a bind and not in the
// SQL text.
ReportStatement statement_of(const ReportConfig& config) {
  const ReportPeriod period = resolve_report_period(config);
  return report_statement(config, "acme", period, build_report_columns(config.columns, period.from, period.to));
}

// The spaces at both ends are part of the expected text: a join follows directly after it, and
// where no join is needed the trailing space and the one before WHERE leave two in a row. In
// SQLite, CROSS JOIN fixes the order of the tables, so transactions are the outer loop, and
// INDEXED BY makes preparing the statement fail if that index can't be used.
constexpr std::string_view kFrom =
    " FROM transactions t CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts ON tl.company_id = "
    "t.company_id AND tl.transaction_id = t.id ";
// The sign is the second argument: 1 for a debit line, -1 for a credit line and 0 for any other
// value.
constexpr std::string_view kDebitMinusCredit =
    "decimal_sum(tl.amount, (CASE tl.debit_credit WHEN 'Debit' THEN 1 WHEN 'Credit' THEN -1 ELSE 0 END))";

TEST(ReportStatementTest, AccountRowsWithATotalColumn) {
  auto statement = statement_of(config_of(
      R"({"rows":{"type":"account"},"columns":{"type":"total"},"filter":{"date_range":{"from":"2024-01-01","to":"2024-12-31"}}})"));
  // A total column has no dates of its own, so its filter is the always true `1=1` and the period
  // is applied in WHERE. The left join keeps lines whose ledger account is not found; their label
  // is then the account id.
  EXPECT_EQ(statement.sql,
            fmt::format("SELECT tl.account_id AS row_code, COALESCE(la.description, tl.account_id) AS row_label, {} "
                        "FILTER (WHERE 1=1) AS col_0{}LEFT JOIN ledger_accounts la ON la.company_id = tl.company_id "
                        "AND la.id = tl.account_id WHERE t.company_id = ? AND t.date >= ? AND t.date <= ? AND "
                        "t.is_posted = 1 GROUP BY row_code, row_label ORDER BY row_label ASC",
                        kDebitMinusCredit, kFrom));
  // One value per question mark, in the order in which they stand in the SQL: company, start, end.
  EXPECT_EQ(statement.binds, (std::vector<std::string>{"acme", "2024-01-01", "2024-12-31"}));
}

TEST(ReportStatementTest, DimensionRowsBindTheirDimensionFirstAndEveryFilterInOrder) {
  // The definition is made to differ where it matters: a range in 1999 against compared years 2023
  // and 2024, an empty journal list, and two dimension filters with two values and one.
  auto statement = statement_of(config_of(
      R"({"rows":{"type":"dimension","dimension_id":"D1"},"columns":{"type":"comparison","current_year":2024,)"
      R"("previous_year":2023,"include_variance":true},"measure":"line_count","sort":{"by":"code","direction":"desc"},)"
      R"("filter":{"date_range":{"from":"1999-01-01","to":"1999-12-31"},"account_range":["4000","4999"],)"
      R"("account_ids":["4000"],"journal_ids":[],"relation_ids":["R1","R2"],)"
      R"("dimension_filters":[{"dimension_id":"D2","value_ids":["V1","V2"]},{"dimension_id":"D3","value_ids":["V3"]}]}})"));
  // The dimension's question mark stands in a join, ahead of WHERE, which is why D1 must be bound
  // before the company. The 14 question marks match the 14 binds below; the dates of the two
  // columns are written into the text and take none. The empty `journal_ids` adds no condition.
  // Each dimension filter gets its own EXISTS, joined by AND, so a line must carry a chosen value
  // in both D2 and D3.
  EXPECT_EQ(
      statement.sql,
      fmt::format("SELECT COALESCE(av_r.code, '(none)') AS row_code, COALESCE(av_r.name, '(geen tag)') AS row_label, "
                  "decimal_sum(1, 1) FILTER (WHERE t.date >= '2024-01-01' AND t.date <= '2024-12-31') AS col_0, "
                  "decimal_sum(1, 1) FILTER (WHERE t.date >= '2023-01-01' AND t.date <= '2023-12-31') AS col_1{}"
                  "LEFT JOIN transaction_line_analysis tla_r ON tla_r.company_id = tl.company_id AND "
                  "tla_r.transaction_id = tl.transaction_id AND tla_r.line_nr = tl.line_nr AND tla_r.dimension_id = ? "
                  "LEFT JOIN analysis_values av_r ON av_r.company_id = tl.company_id AND av_r.id = tla_r.value_id "
                  "WHERE t.company_id = ? AND t.date >= ? AND t.date <= ? AND t.is_posted = 1 AND tl.account_id >= ? "
                  "AND tl.account_id <= ? AND tl.account_id IN (?) AND tl.relation_id IN (?,?) AND EXISTS (SELECT 1 "
                  "FROM transaction_line_analysis tla WHERE tla.company_id = tl.company_id AND tla.transaction_id = "
                  "tl.transaction_id AND tla.line_nr = tl.line_nr AND tla.dimension_id = ? AND tla.value_id IN (?,?)) "
                  "AND EXISTS (SELECT 1 FROM transaction_line_analysis tla WHERE tla.company_id = tl.company_id AND "
                  "tla.transaction_id = tl.transaction_id AND tla.line_nr = tl.line_nr AND tla.dimension_id = ? AND "
                  "tla.value_id IN (?)) GROUP BY row_code, row_label ORDER BY row_code DESC",
                  kFrom));
  // The comparison years set the period; the filter's range is not used.
  EXPECT_EQ(statement.binds, (std::vector<std::string>{"D1", "acme", "2023-01-01", "2024-12-31", "4000", "4999", "4000",
                                                       "R1", "R2", "D2", "V1", "V2", "D3", "V3"}));
}

TEST(ReportStatementTest, RowChoicesMeasuresAndOrders) {
  struct Case {
    std::string definition;
    std::vector<std::string_view> fragments;
  };
  // Levels outside 1 to 5 are clamped: 0 takes one character of the account id and 9 takes five.
  // Sorting by total is not expressed in the SQL, which orders by label ascending even though
  // "desc" was asked. The monthly comparison with variance numbers four columns per month and
  // selects the first two, so the twelfth month gives `col_44` and `col_45`. Some cases take the
  // current year as their period, but no fragment contains a date, so the outcome doesn't depend
  // on the day.
  const Case cases[] = {
      {R"({"rows":["account_group",2],"columns":["total"],"measure":"credit_total","sort":["label","desc"]})",
       {"SELECT SUBSTR(tl.account_id, 1, 2) AS row_code, SUBSTR(tl.account_id, 1, 2) AS row_label, "
        "decimal_sum(tl.amount, (CASE tl.debit_credit WHEN 'Credit' THEN 1 ELSE 0 END)) FILTER",
        "tl.transaction_id = t.id  WHERE", "ORDER BY row_label DESC"}},
      {R"({"rows":["account_group",0],"columns":["total"]})", {"SUBSTR(tl.account_id, 1, 1) AS row_code"}},
      {R"({"rows":["account_group",9],"columns":["total"]})", {"SUBSTR(tl.account_id, 1, 5) AS row_code"}},
      {R"({"rows":["journal"],"columns":["total"],"measure":"debit_total","sort":["total","desc"],"filter":{"journal_ids":["VRK"],"account_ids":[]}})",
       {"SELECT t.journal_id AS row_code, COALESCE(j.description, t.journal_id) AS row_label",
        "(CASE tl.debit_credit WHEN 'Debit' THEN 1 ELSE 0 END)",
        "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id WHERE",
        "t.is_posted = 1 AND t.journal_id IN (?) GROUP BY", "ORDER BY row_label ASC"}},
      {R"({"rows":["account"],"columns":["total"],"measure":"credit_minus_debit","sort":["code"]})",
       {"(CASE tl.debit_credit WHEN 'Credit' THEN 1 WHEN 'Debit' THEN -1 ELSE 0 END)", "ORDER BY row_code ASC"}},
      {R"({"rows":["account"],"columns":["period_comparison","month",2024,2023,true]})",
       {"AS col_0, ", "AS col_1, ", "AS col_4, ", "AS col_45 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    const std::string sql = statement_of(config_of(c.definition)).sql;
    for (std::string_view fragment : c.fragments)
      EXPECT_NE(sql.find(fragment), std::string::npos) << fragment << "\n" << sql;
    EXPECT_EQ(sql.find("col_2 "), std::string::npos);  // derived columns are not selected
  }
}

TEST(ReportStatementTest, ThePeriodComesFromTheComparedYearsTheRangeOrTheCurrentYear) {
  // Fixes today's date so that the case without years or range has a known answer, the whole of
  // 2026.
  clock::set_for_testing(sys_days(2026y / 3 / 1));
  struct Case {
    std::string definition;
    ReportPeriod period;
  };
  // Compared years win over the filter's range and run from the earlier to the later one,
  // whichever is called current: 2023 against 2024 ends in 2024. A range is passed on as it was
  // sent, even "begin". Year 999 is padded to "0999" because dates are compared as text, where
  // "999" would sort after "2024".
  const Case cases[] = {
      {R"({"rows":["account"],"columns":["total"]})", {"2026-01-01", "2026-12-31"}},
      {R"({"rows":["account"],"columns":["period","month"],"filter":{"date_range":{"from":"begin","to":"2024-03-31"}}})",
       {"begin", "2024-03-31"}},
      {R"({"rows":["account"],"columns":["comparison",2023,2024],"filter":{"date_range":{"from":"a","to":"b"}}})",
       {"2023-01-01", "2024-12-31"}},
      {R"({"rows":["account"],"columns":["period_comparison","quarter",2024,999]})", {"0999-01-01", "2024-12-31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    EXPECT_EQ(resolve_report_period(config_of(c.definition)), c.period);
  }
  // The fixed date is shared by the whole process, so it must be released for later tests. The
  // loop uses expectations only; a fatal assertion there would return early and skip this.
  clock::set_for_testing(std::nullopt);
}

}  // namespace
}  // namespace mendavor::custom_reports
