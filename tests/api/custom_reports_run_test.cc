// Computing custom reports: preview and run with their periods, exact cells, comparisons with
// their derived columns and insights, the row choices and filters, the visibility of saved
// reports, and the two dashboard routes with their per-item errors.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

// Drives the custom report routes over HTTP against books written straight to the database, then
// compares whole bodies, cells or item lists with amounts worked out by hand. A case books its
// lines through Books, stores definitions with save where it needs them, and calls preview, run or
// get, which act as the admin unless another session header is handed in. Later bookings and
// reports add to what a case stored earlier, so the order of setup decides both transaction
// numbers and totals. This helper puts a booking in period 1 whatever its date, which leaves the
// date string to decide the month or year a line falls in.
BookingOptions on(std::string date, bool posted = true, std::string journal = "MEMO") {
  return {.period = 1, .posted = posted, .journal = std::move(journal), .date = std::move(date)};
}

// Holds three ready session headers and thin wrappers around the routes. The wrappers return the
// raw response, so each case judges status and body itself and can provoke refusals as easily as
// results.
class CustomReportsRunTest : public ApiTest {
 protected:
  // The base set-up runs first because users and sessions are added through it. anna and bert are
  // tied to the default company and get 403 when they name acme, while admin_ reaches both
  // companies; the cases on visibility rest on that difference.
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    anna_ = session_header(add_session(add_user("anna", {{"default", "Boekhouder"}}, {"default"})));
    bert_ = session_header(add_session(add_user("bert", {{"default", "Boekhouder"}}, {"default"})));
  }

  // The config text goes into the body unescaped and unchecked, so it must be complete JSON by
  // itself, or broken on purpose. The query is glued to the path as it is and has to bring its own
  // question mark. A null who means the admin.
  http::Response preview(std::string_view config, std::string_view query = "",
                         const std::pair<std::string, std::string>* who = nullptr) {
    return call_json("POST", fmt::format("/api/v1/custom-reports/preview{}", query), {who ? *who : admin_},
                     fmt::format(R"({{"config":{}}})", config));
  }
  // Takes the whole body, unlike preview, because run names a stored report by id and may add
  // dates or a company. The session comes before the query here, the reverse of preview's order.
  http::Response run(std::string_view body, const std::pair<std::string, std::string>* who = nullptr,
                     std::string_view query = "") {
    return call_json("POST", fmt::format("/api/v1/custom-reports/run{}", query), {who ? *who : admin_},
                     std::string(body));
  }
  // The target is the rest of the path and may carry a query, as in dashboard?company_id=acme.
  http::Response get(std::string_view target, const std::pair<std::string, std::string>* who = nullptr) {
    return call("GET", fmt::format("/api/v1/custom-reports/{}", target), {who ? *who : admin_});
  }

  // A saved report row as stored, with the time stamps given (for the dashboard's order).
  void save(std::string_view id, std::string_view config_json, std::string_view updated_at = "2024-01-01 00:00:00",
            std::optional<std::string> owner = std::nullopt, std::string_view visibility = "private",
            bool pinned = true, std::string_view company = "default",
            std::optional<std::string> description = std::nullopt) {
    // Writes the row past the API, so a case can store definitions the create route would refuse,
    // such as {} or cut-off JSON, and can pick the owner and time stamp freely. The id is bound
    // twice, as id and as name, which is why expected items show the same text for both. A failed
    // insert ends this helper but not the calling case, since a fatal assertion returns from its
    // own function.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO saved_reports (id, company_id, name, description, config_json, visibility, owner_user_id, "
        "chart_type, pinned_dashboard, updated_at) VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, 'bar', ?7, ?8)",
        {id, company, description, config_json, visibility, owner, pinned ? 1 : 0, updated_at}));
  }

  // The ids of the dashboard items, each followed by " error: ..." when it carries one.
  static std::vector<std::string> items(const http::Response& answer) {
    // Flattens an answer to one string per item, so that a whole dashboard, order and errors
    // included, is compared in a single expectation.
    std::vector<std::string> out;
    const json::Value body = body_json(answer);
    const json::Value* list = body.is_object() ? body.find("items") : nullptr;
    // An answer without a list, a refusal for instance, becomes one odd entry holding the body.
    // The comparison then fails with the server's own text in the message.
    if (!list) return {"<no items> " + answer.body};
    for (const json::Value& item : list->as_array()) {
      std::string line = item.find("id")->as_string();
      // An item that failed carries its message in place of a result, so a healthy item leaves
      // just its id.
      if (const json::Value* error = item.find("error")) line += " error: " + error->as_string();
      out.push_back(std::move(line));
    }
    return out;
  }

  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> anna_;
  std::pair<std::string, std::string> bert_;
};

// Account rows over a month: the column spans March, but the period starts on the 15th.
TEST_F(CustomReportsRunTest, APreviewOfHalfAMonthHasOneMonthColumnAndCountsOnlyThePeriod) {
  // Of four bookings, the ones on the 15th and the 31st count, which shows both ends of the range
  // to be inclusive. Account 1000 gets 50.50 + 7.00 = 57.50, while the 121.00 of the 10th and the
  // 1.00 of April stay out. The cells are debit minus credit, so the credited accounts are
  // negative and the column total is 0.00.
  Books books(pool());
  books.account("1000").account("8000", "ProfitLoss");
  books.book(2024, {{"1000", "121.00", "Debit"}, {"8000", "121.00", "Credit"}}, on("2024-03-10"));
  // Account 9999 is not among the accounts made above, so its row has to fall back on the id as
  // label. That also puts it first, since digits sort before the R of Rekening.
  books.book(2024, {{"1000", "50.50", "Debit"}, {"9999", "50.50", "Credit"}}, on("2024-03-15"));
  books.book(2024, {{"1000", "7.00", "Debit"}, {"8000", "7.00", "Credit"}}, on("2024-03-31"));
  books.book(2024, {{"1000", "1.00", "Debit"}, {"8000", "1.00", "Credit"}}, on("2024-04-01"));
  auto answer = preview(R"({"rows":{"type":"account"},"columns":{"type":"period","granularity":"month"},)"
                        R"("filter":{"date_range":{"from":"2024-03-15","to":"2024-03-31"}}})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  // Labelled by description, else by the account id; ordered by label.
  EXPECT_EQ(answer.body,
            R"({"columns":["mrt-2024"],"rows":[{"code":"9999","label":"9999","cells":["-50.50"]},)"
            R"({"code":"1000","label":"Rekening 1000","cells":["57.50"]},)"
            R"({"code":"8000","label":"Rekening 8000","cells":["-7.00"]}],"totals":["0.00"],"insights":[]})");
}

// A percentage against a previous amount of zero has no quotient, and the largest decimal takes
// its place. The case pins that value for a real amount over nothing and for nothing over nothing.
TEST_F(CustomReportsRunTest, AYearComparisonWithoutPreviousAmountsHasTheLargestPercentage) {
  Books books(pool());
  books.account("4000", "ProfitLoss");
  // The filter on 4000 drops the credit side, so the totals repeat the single row: 80.00 against 0
  // gives a difference of 80.00. A cell without lines reads 0, without decimals, unlike a sum that
  // works out to 0.00.
  books.book(2024, {{"4000", "80.00", "Debit"}, {"1000", "80.00", "Credit"}}, on("2024-05-01"));
  auto answer = preview(R"({"rows":{"type":"account"},"columns":{"type":"comparison","current_year":2024,)"
                        R"("previous_year":2023,"include_variance":true},"filter":{"account_ids":["4000"]}})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"columns":["2024","2023","Δ","%"],"rows":[{"code":"4000","label":"Rekening 4000","cells":)"
                         R"(["80.00","0","80.00","79228162514264337593543950335"]}],)"
                         R"("totals":["80.00","0","80.00","79228162514264337593543950335"],"insights":[]})");
  // No lines at all: no rows, zero totals, the largest percentage.
  auto empty = preview(R"({"rows":["account"],"columns":["comparison",2022,2021,true]})");
  // The booking of 2024 lies outside both 2022 and 2021, so no account gets a row at all. The
  // config uses the short array form, in which the kind comes first and its fields follow in
  // order, the last one switching the variance columns on.
  EXPECT_EQ(empty.body,
            R"({"columns":["2022","2021","Δ","%"],"rows":[],"totals":["0","0","0","79228162514264337593543950335"],)"
            R"("insights":[]})");
}

// Twelve months of four columns each make 48: current, previous, difference and percentage. Month
// m, counted from zero, starts at index 4 * m, so index 4 is February of the current year.
TEST_F(CustomReportsRunTest, AMonthlyComparisonOfRevenueGivesFortyEightColumnsAndADutchInsight) {
  Books books(pool());
  // The account is inserted by hand because its description matters: the insight sentence opens
  // with the row label, and the helper's accounts are labelled Rekening plus the number.
  ASSERT_TRUE(
      pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                     "VALUES ('default', '8000', 'Omzet', 'ProfitLoss')"));
  // Revenue is booked in credit, and the measure credit_minus_debit turns it positive. January
  // gives 1200.00 - 1000.00 = 200.00, and 200.00 / 1000.00 = 20.0 percent.
  books.book(2024, {{"1300", "1200.00", "Debit"}, {"8000", "1200.00", "Credit"}}, on("2024-01-20"));
  books.book(2023, {{"1300", "1000.00", "Debit"}, {"8000", "1000.00", "Credit"}}, on("2023-01-31"));
  auto answer =
      preview(R"({"rows":{"type":"account"},"columns":{"type":"period_comparison","granularity":"month",)"
              R"("current_year":2024,"previous_year":2023,"include_variance":true},)"
              R"("measure":"credit_minus_debit","insights":{"enabled":true},"filter":{"account_ids":["8000"]}})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value body = body_json(answer);
  const auto& columns = body.find("columns")->as_array();
  // This one is fatal, since the indexed reads below would run past the end of a shorter list.
  ASSERT_EQ(columns.size(), 48u);
  EXPECT_EQ(columns[0].as_string(), "jan-2024");
  EXPECT_EQ(columns[1].as_string(), "jan-2023");
  EXPECT_EQ(columns[2].as_string(), "Δ-jan");
  EXPECT_EQ(columns[3].as_string(), "%-jan");
  const auto& cells = body.find("rows")->as_array().at(0).find("cells")->as_array();
  EXPECT_EQ(cells[0].as_string(), "1200.00");
  EXPECT_EQ(cells[2].as_string(), "200.00");
  EXPECT_EQ(cells[3].as_string(), "20.0");
  // February has no lines in either year, so its cell is a bare 0.
  EXPECT_EQ(cells[4].as_string(), "0");
  const std::string insights = json::write_to_string(*body.find("insights"));
  // January alone yields an insight; the eleven empty months add none. A change of 20.0 percent
  // sits exactly on the default percent threshold of 20.0 and 200.00 lies above the default amount
  // threshold of 100.0, so a stricter comparison would show up here. The sentence writes 20% and
  // decimal commas, while the fields beside it keep 20.0 and decimal points.
  EXPECT_EQ(insights, R"([{"row_code":"8000","row_label":"Omzet","period_label":"jan","current":"1200.00",)"
                      R"("previous":"1000.00","delta":"200.00","pct":"20.0","sentence_nl":)"
                      R"("Omzet is in jan €200,00 (20%) hoger dan vorig jaar (nu €1200,00, was €1000,00).",)"
                      R"("direction":"increase"}])");
}

// The amounts are chosen so that rounding shows: 0.10 + 0.20 must read 0.30, where a sum in binary
// floating point carries stray digits far behind the comma.
TEST_F(CustomReportsRunTest, CellsAreExactAndOnlyPostedBookingsCount) {
  Books books(pool());
  books.book(2024, {{"4000", "0.10", "Debit"}, {"1000", "0.10", "Credit"}}, on("2024-02-01"));
  books.book(2024, {{"4000", "0.20", "Debit"}, {"1000", "0.20", "Credit"}}, on("2024-02-02"));
  // Not posted, so its 1000.00 must be missing from each measure. Had it slipped in, account 4000
  // would read 1000.30 and its line count 3.
  books.book(2024, {{"4000", "1000.00", "Debit"}, {"1000", "1000.00", "Credit"}}, on("2024-02-03", false));
  // Booked under the year 2024 but dated 2025, so the range over 2024 has to leave it out and the
  // last preview has to find it. The date decides, not the year handed to the helper.
  books.book(2024, {{"4000", "1234.56", "Debit"}, {"1000", "1234.56", "Credit"}}, on("2025-01-01"));
  struct Case {
    std::string_view measure;
    std::string_view cells;  // the row of 1000, then the row of 4000
  };
  // The five measures look at the same four counted lines: two debits on 4000 and two credits on
  // 1000. The net measures mirror each other, a side without lines reads 0, and the line count
  // ignores the amounts.
  const Case cases[] = {
      {"debit_minus_credit", R"(["-0.30"]|["0.30"])"},
      {"credit_minus_debit", R"(["0.30"]|["-0.30"])"},
      {"debit_total", R"(["0"]|["0.30"])"},
      {"credit_total", R"(["0.30"]|["0"])"},
      {"line_count", R"(["2"]|["2"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measure);
    // The doubled braces are how the format string writes literal ones; the single pair takes the
    // measure. Sorting by code fixes the row order, so that 1000 comes first and the joined cells
    // can be compared as one text.
    auto answer = preview(fmt::format(R"({{"rows":["account"],"columns":["total"],"measure":"{}",)"
                                      R"("filter":{{"date_range":{{"from":"2024-01-01","to":"2024-12-31"}}}},)"
                                      R"("sort":["code"]}})",
                                      c.measure));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const json::Value body = body_json(answer);
    const auto& rows = body.find("rows")->as_array();
    ASSERT_EQ(rows.size(), 2u) << answer.body;
    EXPECT_EQ(json::write_to_string(*rows[0].find("cells")) + "|" + json::write_to_string(*rows[1].find("cells")),
              c.cells);
  }
  // A whole year: 1234.56 keeps exactly its digits.
  auto later = preview(R"({"rows":["account"],"columns":["period","year"],"filter":{"account_ids":["4000"],)"
                       R"("date_range":{"from":"2025-01-01","to":"2025-12-31"}}})");
  EXPECT_NE(later.body.find(R"("cells":["1234.56"])"), std::string::npos) << later.body;
}

// One set of three bookings serves each row kind, filter and sort below. In all, 10.00, 30.00 and
// 30.00 are debited to 4000, 4100 and 4150, each against 1000, which ends at -70.00.
TEST_F(CustomReportsRunTest, RowChoicesFiltersAndTheOrderByTotal) {
  Books books(pool());
  // Replacing instead of plainly inserting lets this pass whether or not a VRK journal is already
  // there, and fixes its description to the label expected below.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'VRK', "
      "'Verkoop', 'Sales');"
      "INSERT INTO analysis_dimensions (id, company_id, code, name) VALUES ('dim_kp', 'default', 'KP', 'Kostenplaats');"
      "INSERT INTO analysis_values (id, company_id, dimension_id, code, name) VALUES "
      "('av_n', 'default', 'dim_kp', 'N', 'Noord'), ('av_z', 'default', 'dim_kp', 'Z', 'Zuid');"));
  // The fourth value of a line is its relation. R1 and R2 sit on debit lines only, and this
  // booking is the single one in VRK.
  books.book(2024, {{"4000", "10.00", "Debit", "R1"}, {"1000", "10.00", "Credit"}}, on("2024-01-05", true, "VRK"));
  books.book(2024, {{"4100", "30.00", "Debit", "R2"}, {"1000", "30.00", "Credit"}}, on("2024-01-06"));
  books.book(2024, {{"4150", "30.00", "Debit"}, {"1000", "30.00", "Credit"}}, on("2024-01-07"));
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transaction_line_analysis (company_id, transaction_id, line_nr, dimension_id, value_id) VALUES "
      "('default', 1, 1, 'dim_kp', 'av_n'), ('default', 2, 1, 'dim_kp', 'av_z'), ('default', 3, 1, 'dim_kp', 'av_z')"));
  // A fragment without braces around it, so that a case can add further filter keys behind it.
  const std::string year = R"("date_range":{"from":"2024-01-01","to":"2024-12-31"})";
  struct Case {
    std::string config;
    std::string rows;  // "code label cell; ..."
  };
  // Worked from the three bookings. Both lines of a booking share its journal, so journals come to
  // 0.00. Groups of level 2 take the first two characters of the account, which joins 4100 and
  // 4150 into 41 with 60.00. The dimension filter keeps tagged lines, not whole bookings, so 1000
  // vanishes. Relations R1 and R2 would give 4000 and 4100, and the account range then cuts the
  // latter, so filters narrow each other.
  const Case cases[] = {
      {R"({"rows":["journal"],"columns":["total"],"filter":{)" + year + "}}", "MEMO Memoriaal 0.00; VRK Verkoop 0.00"},
      {R"({"rows":["account_group",2],"columns":["total"],"filter":{)" + year + "}}",
       "10 10 -70.00; 40 40 10.00; 41 41 60.00"},
      {R"({"rows":{"type":"dimension","dimension_id":"dim_kp"},"columns":["total"],"filter":{)" + year + "}}",
       "(none) (geen tag) -70.00; N Noord 10.00; Z Zuid 60.00"},
      {R"({"rows":["account"],"columns":["total"],"filter":{)" + year +
           R"(,"dimension_filters":[{"dimension_id":"dim_kp","value_ids":["av_z"]}]}})",
       "4100 4100 30.00; 4150 4150 30.00"},
      {R"({"rows":["account"],"columns":["total"],"filter":{)" + year +
           R"(,"relation_ids":["R1","R2"],"account_range":["4000","4099"]}})",
       "4000 4000 10.00"},
      {R"({"rows":["account"],"columns":["total"],"filter":{)" + year + R"(,"journal_ids":["VRK"]}})",
       "1000 1000 -10.00; 4000 4000 10.00"},
      // By total, descending: the two of 30.00 keep their label order.
      {R"({"rows":["account"],"columns":["total"],"sort":["total","desc"],"filter":{)" + year + "}}",
       "4100 4100 30.00; 4150 4150 30.00; 4000 4000 10.00; 1000 1000 -70.00"},
      {R"({"rows":["account"],"columns":["total"],"sort":["total","asc"],"filter":{)" + year + "}}",
       "1000 1000 -70.00; 4000 4000 10.00; 4100 4100 30.00; 4150 4150 30.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    auto answer = preview(c.config);
    ASSERT_EQ(answer.status, 200) << answer.body;
    std::string rows;
    const json::Value body = body_json(answer);
    for (const json::Value& row : body.find("rows")->as_array()) {
      // Every config here has the single column total, so the first cell is the whole row.
      rows += fmt::format("{}{} {} {}", rows.empty() ? "" : "; ", row.find("code")->as_string(),
                          row.find("label")->as_string(), row.find("cells")->as_array().at(0).as_string());
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(CustomReportsRunTest, RefusedPreviewsAndAFailingQueryAnswerTheirReason) {
  Books books(pool());
  // The first amount is the largest the decimal type holds, and one more on the same account
  // overflows the sum. Both lines are debits on purpose: they have to add up, not cancel out.
  books.book(2024, {{"4000", "79228162514264337593543950335", "Debit"}, {"4000", "1", "Debit"}}, on("2024-01-05"));
  struct Case {
    std::string body;
    int status;
    std::string answer;  // error key, else part of the text
  };
  // The refusals come from different stages. The check of the definition answers 400 with a key, a
  // body that lacks a required field answers 422 with text, and a failing statement answers 400
  // with the database's message. The last range spans 2000 years of twelve months, or 24000
  // columns.
  const Case cases[] = {
      {R"({"config":{"rows":["account_group",0],"columns":["total"]}})", 400,
       "error.report.invalid_account_group_level"},
      {R"({"config":{"rows":["account"],"columns":["total"],"filter":{"date_range":{"from":"","to":"x"}}}})", 400,
       "error.report.invalid_date_range"},
      {R"({"config":{"rows":["account"]}})", 422, "config: missing field `columns`"},
      {R"({"company_id":"acme"})", 422, "missing field `config`"},
      // The sum leaves the decimal range: the statement fails, and says why.
      {R"({"config":{"rows":["account"],"columns":["total"],"filter":{"date_range":{"from":"2024-01-01","to":"2024-12-31"}}}})",
       400, "query: error returned from database: (code: 1) decimal_sum: the sum leaves the decimal range"},
      // Centuries of months: more columns than one statement holds.
      {R"({"config":{"rows":["account"],"columns":["period","month"],"filter":{"date_range":{"from":"1000-01-01","to":"2999-12-31"}}}})",
       400, "query: too many columns in result set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = call_json("POST", "/api/v1/custom-reports/preview", {admin_}, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // Keys are compared whole, while the other answers are matched as a part of the body. The text
    // about the overflow begins with query and so takes the second path, although it contains the
    // word error.
    if (c.answer.starts_with("error.")) {
      EXPECT_EQ(error_key(answer), c.answer);
    } else {
      EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
    }
  }
  // A company the caller does not reach, named in the body.
  auto elsewhere = call_json("POST", "/api/v1/custom-reports/preview", {anna_},
                             R"({"company_id":"acme","config":{"rows":["account"],"columns":["total"]}})");
  // The config in that body is valid, so the company alone is the ground for the refusal.
  EXPECT_EQ(elsewhere.status, 403) << elsewhere.body;
}

// A saved report runs with its own range unless the request sends a date, and each end is replaced
// separately. The amounts 1.00, 2.00 and 4.00 add up differently for each subset, so a cell tells
// exactly which bookings were counted.
TEST_F(CustomReportsRunTest, RunUsesTheSavedDefinitionOverTheDatesSent) {
  Books books(pool());
  // The first and the last booking lie on the outermost days that stand in for a missing start or
  // end, which shows that those days themselves are included.
  books.book(2023, {{"4000", "1.00", "Debit"}, {"1000", "1.00", "Credit"}}, on("1970-01-01"));
  books.book(2024, {{"4000", "2.00", "Debit"}, {"1000", "2.00", "Credit"}}, on("2024-06-01"));
  books.book(2024, {{"4000", "4.00", "Debit"}, {"1000", "4.00", "Credit"}}, on("2099-12-31"));
  const std::string total = R"({"rows":["account"],"columns":["total"],"filter":{"account_ids":["4000"]}})";
  const std::string ranged = R"({"rows":["account"],"columns":["total"],"filter":{"account_ids":["4000"],)"
                             R"("date_range":{"from":"2024-01-01","to":"2024-12-31"}}})";
  save("rep_open", total);
  save("rep_range", ranged);
  save("rep_years", R"({"rows":["account"],"columns":["comparison",2024,2023],"filter":{"account_ids":["4000"]}})");
  struct Case {
    std::string body;
    std::string cells;
  };
  // With a start alone, rep_open counts 2.00 + 4.00 = 6.00; with an end alone, 1.00 + 2.00 = 3.00.
  // On rep_range a null end counts as not sent, so the saved 2024-12-31 stays and the result is
  // again 3.00. The year comparison takes its bounds from its two years, and the dates sent leave
  // it unchanged.
  const Case cases[] = {
      {R"({"id":"rep_open","date_from":"2024-01-01"})", R"(["6.00"])"},  // to 2099-12-31
      {R"({"id":"rep_open","date_to":"2024-12-31"})", R"(["3.00"])"},    // from 1970-01-01
      {R"({"id":"rep_open","date_from":"2024-06-01","date_to":"2024-06-01"})", R"(["2.00"])"},
      {R"({"id":"rep_range"})", R"(["2.00"])"},
      {R"({"id":"rep_range","date_to":"2099-12-31"})", R"(["6.00"])"},  // the saved start kept
      {R"({"id":"rep_range","date_from":"1970-01-01","date_to":null})", R"(["3.00"])"},
      {R"({"id":"rep_years"})", R"(["2.00","0"])"},
      {R"({"id":"rep_years","date_from":"1970-01-01","date_to":"2099-12-31"})", R"(["2.00","0"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = run(c.body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(json::write_to_string(*body_json(answer).find("rows")->as_array().at(0).find("cells")), c.cells);
  }
  // An empty text is not the same as a date left out: it is taken as a date and refused, and does
  // not fall back on an open start.
  auto empty_from = run(R"({"id":"rep_open","date_from":""})");
  EXPECT_EQ(empty_from.status, 400);
  EXPECT_EQ(error_key(empty_from), "error.report.invalid_date_range");
}

TEST_F(CustomReportsRunTest, RunFindsOnlyReportsTheRequestSeesAndReportsUnreadableDefinitions) {
  // The owner column holds the user's id, not the name, so it is looked up rather than assumed.
  const std::string anna_id = *pool().fetch_one("SELECT id FROM users WHERE username = 'anna'")->lenient_text("id");
  const std::string config = R"({"rows":["account"],"columns":["total"]})";
  save("rep_anna", config, "2024-01-01 00:00:00", anna_id);
  save("rep_shared", config, "2024-01-01 00:00:00", anna_id, "shared");
  save("rep_nobody", config);
  save("rep_acme", config, "2024-01-01 00:00:00", std::nullopt, "private", true, "acme");
  // Two kinds of unreadable definition: this one is valid JSON without the required rows, the next
  // breaks off inside the JSON. Both are rows the create route would not have written.
  save("rep_empty", "{}");
  save("rep_broken", "{\"rows\":");
  struct Case {
    const std::pair<std::string, std::string>* who;
    std::string body;
    int status;
    std::string answer;
  };
  // Another user's private report answers 404 just as an unknown id would, while one without an
  // owner is open to bert although it is private. A report of acme is not found from the default
  // company even by the admin, and is found once the body names acme. For bert the company itself
  // is refused, with 403 and not 404. Nothing is booked here, so the column Totaal alone marks a
  // successful run.
  const Case cases[] = {
      {&anna_, R"({"id":"rep_anna"})", 200, R"("columns":["Totaal"])"},
      {&bert_, R"({"id":"rep_anna"})", 404, R"("error_params":{"entity":"SavedReport","id":"rep_anna"})"},
      {&bert_, R"({"id":"rep_shared"})", 200, R"("columns":["Totaal"])"},
      {&bert_, R"({"id":"rep_nobody"})", 200, R"("columns":["Totaal"])"},
      {&admin_, R"({"id":"rep_acme"})", 404, R"("entity":"SavedReport")"},
      {&admin_, R"({"id":"rep_acme","company_id":"acme"})", 200, R"("columns":["Totaal"])"},
      {&bert_, R"({"id":"rep_acme","company_id":"acme"})", 403, "error.access_denied.company"},
      {&admin_, R"({"id":"rep_empty"})", 400,
       R"("error":"config JSON: missing field `rows` at line 1 column 2","error_key":"error.validation")"},
      {&admin_, R"({"id":"rep_broken"})", 400, R"("error":"config JSON: )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = run(c.body, c.who);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
  }
}

TEST_F(CustomReportsRunTest, TheDashboardComputesThePinnedReportsTheRequestSees) {
  // Asked before anything is saved: an empty dashboard is an empty list, not an error.
  EXPECT_EQ(get("dashboard").body, R"({"items":[]})");
  const std::string anna_id = *pool().fetch_one("SELECT id FROM users WHERE username = 'anna'")->lenient_text("id");
  Books books(pool());
  books.book(2024, {{"4000", "0.10", "Debit"}, {"1000", "0.10", "Credit"}}, on("2024-02-01"));
  const std::string config = R"({"rows":["account"],"columns":["total"],"filter":{"account_ids":["4000"],)"
                             R"("date_range":{"from":"2024-01-01","to":"2024-12-31"}}})";
  // The time stamps are out of step with the order of saving, so the expected lists prove the
  // newest change comes first. The unpinned report of September and acme's of December would head
  // the list if they were let in.
  save("rep_old", config, "2024-01-01 00:00:00", std::nullopt, "private", true, "default", "Oud");
  save("rep_new", config, "2024-05-01T10:00:00+00:00");
  save("rep_anna", config, "2024-03-01 00:00:00", anna_id);
  save("rep_unpinned", config, "2024-09-01 00:00:00", std::nullopt, "private", false);
  save("rep_empty", "{}", "2024-02-01 00:00:00");
  save("rep_invalid", R"({"rows":["account"],"columns":["total"],"filter":{"date_range":{"from":"","to":""}}})",
       "2024-01-15 00:00:00");
  save("rep_acme", config, "2024-12-01 00:00:00", std::nullopt, "private", true, "acme");

  auto for_anna = get("dashboard", &anna_);
  ASSERT_EQ(for_anna.status, 200) << for_anna.body;
  // A definition that cannot be read or is refused costs only its own item; the reports around it
  // are still computed and keep their places. The prefix reads config JSON parse here, where run
  // says config JSON.
  EXPECT_EQ(items(for_anna),
            (std::vector<std::string>{"rep_new", "rep_anna",
                                      "rep_empty error: config JSON parse: missing field `rows` at line 1 column 2",
                                      "rep_invalid error: error.report.invalid_date_range", "rep_old"}));
  // The same list without anna's private report, which drops out silently.
  EXPECT_EQ(items(get("dashboard", &bert_)),
            (std::vector<std::string>{"rep_new",
                                      "rep_empty error: config JSON parse: missing field `rows` at line 1 column 2",
                                      "rep_invalid error: error.report.invalid_date_range", "rep_old"}));
  // One whole item: the identity first, then the result.
  const std::string body = get("dashboard").body;
  EXPECT_NE(body.find(R"({"id":"rep_old","name":"rep_old","description":"Oud","chart_type":"bar","result":)"
                      R"({"columns":["Totaal"],"rows":[{"code":"4000","label":"4000","cells":["0.10"]}],)"
                      R"("totals":["0.10"],"insights":[]}})"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"({"id":"rep_new","name":"rep_new","description":null,"chart_type":"bar","result":)"),
            std::string::npos)
      << body;
  // Naming acme swaps the whole list, so nothing of the default company is mixed in.
  EXPECT_EQ(items(get("dashboard?company_id=acme")), std::vector<std::string>{"rep_acme"});
  EXPECT_EQ(get("dashboard?company_id=acme", &anna_).status, 403);
}

TEST_F(CustomReportsRunTest, DashboardDataAnswersTheNamedReportsInTheirOrder) {
  const std::string anna_id = *pool().fetch_one("SELECT id FROM users WHERE username = 'anna'")->lenient_text("id");
  const std::string config = R"({"rows":["account"],"columns":["total"]})";
  // Not pinned, yet expected below: this route goes by the ids asked for, and pinning plays no
  // part.
  save("a", config, "2024-01-01 00:00:00", std::nullopt, "private", false);
  save("b", config);
  save("p", config, "2024-01-01 00:00:00", anna_id);
  save("c", config, "2024-01-01 00:00:00", std::nullopt, "private", true, "acme");
  // A definition may also be an array, read by position with the rows first. The reader therefore
  // objects to the 1 as row kind before it ever reaches the missing bracket.
  save("x", "[1,2", "2024-01-01 00:00:00");
  struct Case {
    std::string query;
    std::vector<std::string> items;
  };
  // Ids are trimmed, blanks dropped and repeats folded into their first place, so the first query
  // comes down to a and b. Ids that bert may not see vanish without an error, as unknown ones do.
  // No ids at all gives an empty list.
  const Case cases[] = {
      {"?ids=%20a%20,%20,b,a,", {"a", "b"}},  // a repeated id counts once
      {"?ids=b,unknown,c,p,a", {"b", "a"}},   // c is acme's, p is anna's own
      {"?ids=x",
       {"x error: config JSON parse: invalid type: integer `1`, expected internally tagged enum RowSpec at line 1 "
        "column 2"}},
      {"", {}},
      {"?ids=,%20,", {}},
      {"?ids=c&company_id=acme", {"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto answer = get("dashboard-data" + c.query, &bert_);
    // The acme case is asked again as admin, because bert does not reach that company. The second
    // answer replaces the first, whose outcome is not looked at.
    if (c.query.find("acme") != std::string::npos) answer = get("dashboard-data" + c.query);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(items(answer), c.items);
  }
  EXPECT_EQ(get("dashboard-data").body, R"({"items":[]})");
  // The owner does get p, so its absence above came from visibility and not from the report
  // itself.
  EXPECT_EQ(items(get("dashboard-data?ids=p", &anna_)), std::vector<std::string>{"p"});
}

TEST_F(CustomReportsRunTest, DashboardDataComputesARepeatedIdOnceAndRefusesMoreThanFiftyIds) {
  save("a", R"({"rows":["account"],"columns":["total"]})");
  std::string hundred_times = "a";
  // Starting at 1 adds 99 to the first, a hundred mentions in all. That is twice the limit, and
  // still one report, so the limit must count distinct ids.
  for (int i = 1; i < 100; ++i) hundred_times += ",a";
  EXPECT_EQ(items(get("dashboard-data?ids=" + hundred_times, &bert_)), std::vector<std::string>{"a"});

  // Fifty distinct ids (unknown ones too) are answered; the fifty-first is refused before any is read.
  std::string fifty = "a";
  // One real id plus x1 to x49 makes exactly fifty distinct ones.
  for (int i = 1; i < 50; ++i) fifty += fmt::format(",x{}", i);
  // The extra a at the end makes 51 entries but still fifty ids, so the list is accepted. The
  // unknown ids leave no trace, and one item comes back.
  auto answered = get("dashboard-data?ids=" + fifty + ",a", &bert_);
  EXPECT_EQ(answered.status, 200) << answered.body;
  EXPECT_EQ(items(answered), std::vector<std::string>{"a"});
  // Here x50 is new, which makes fifty-one distinct ids.
  auto refused = get("dashboard-data?ids=" + fifty + ",x50", &bert_);
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.report.too_many_ids");
  // The limit is sent along as a text parameter, not as a number.
  EXPECT_NE(refused.body.find(R"("max":"50")"), std::string::npos) << refused.body;
}

}  // namespace
}  // namespace mendavor::api::testing
