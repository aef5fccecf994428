// The anomaly list and its dismissals through the routes: which bookings are candidates (the
// quarters without a filed quarterly return, the last five years, no reversals), the rendering of
// an anomaly, the order of the list, and dismissing one kind of one booking.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/routes/anomalies_routes.h"
#include "api_fixture.h"
#include "bookings/anomaly_list.h"
#include "json/record.h"

namespace mendavor::api::testing {
namespace {

// One line of a booking as add_booking stores it. Amounts stay text, so a test can store more than
// two decimals ("44.652") or something that is no number ("abc"). A relation or ref left out is
// stored as NULL.
struct Line {
  std::string_view account;
  std::string_view amount;
  std::optional<std::string_view> relation = std::nullopt;
  std::optional<std::string_view> ref = std::nullopt;
};

// Admin session, fixed clock and a small chart of accounts for company default. Tests write
// bookings and filings straight into the tables and then read and dismiss anomalies through the
// routes, so no booking route checks or changes the rows.
class AnomaliesTest : public ApiTest {
 protected:
  void SetUp() override {
    // The base goes first: it prepares the database, the companies and the router that the rest of
    // this setup relies on.
    ApiTest::SetUp();
    // Today is 2026-06-15 (local): the years 2022 to 2026 are loaded.
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 6 / 15)) +
                           std::chrono::hours(12));
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Kantoorkosten', 'ProfitLoss'), ('default', '8000', 'Omzet', 'ProfitLoss'), "
        "('default', '1300', 'Debiteuren', 'Balance');"
        "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Janssen');"
        "INSERT INTO vat_codes (company_id, id, description, to_pay_account_id, to_claim_account_id) VALUES "
        "('default', 'V21', 'Hoog', '1510', '8000');"));
  }

  // Writes straight to the tables. Every line is a debit and carries the same effective_date, so
  // bookings need not balance and only the date of the transaction itself tells them apart in
  // time. A failed ASSERT ends this helper, not the test that called it.
  void add_booking(std::int64_t id, std::string_view date, int year, int period, std::vector<Line> lines,
                   std::optional<std::int64_t> reverses = std::nullopt) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date, reverses_id) VALUES ('default', ?1, 'MEMO', ?2, ?3, ?4, ?5, ?6)",
                       {id, fmt::format("Boeking {}", id), period, year, date, reverses}));
    int nr = 0;
    for (const Line& line : lines) {
      // Line numbers start at 1, because nr is raised before it is bound.
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, relation_id, invoice_ref) "
          "VALUES ('default', ?1, ?2, ?3, '2024-01-01', 'r', ?4, 'Debit', ?5, ?6)",
          {id, ++nr, line.account, line.amount, line.relation, line.ref}));
    }
  }
  // Marks one period as filed; type is "quarter" or "month" and number counts within that type, so
  // ("quarter", 1) covers periods 1 to 3.
  void file(int year, std::string_view type, int number) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) "
                       "VALUES ('default', ?1, ?2, ?3)",
                       {year, type, number}));
  }
  // Twelve bookings on 4000 in the filed first quarter of 2024: 10 six times, 20 six times.
  void add_history() {
    for (int i = 1; i <= 12; ++i) add_booking(i, "2024-02-01", 2024, 2, {{"4000", i <= 6 ? "10" : "20"}});
    // Filing the quarter keeps these twelve out of the candidates, while their amounts still form
    // the history that later bookings on 4000 are measured against.
    file(2024, "quarter", 1);
  }
  // The query is appended as it stands, so it must bring its own question mark.
  http::Response list(std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/anomalies{}", query), {admin_});
  }
  // An empty header name stands for the admin's session.
  http::Response dismiss(std::string body, std::pair<std::string, std::string> header = {}) {
    return call_json("POST", "/api/v1/anomalies/dismiss", {header.first.empty() ? admin_ : header}, std::move(body));
  }

  // Kept apart from the session header because dismissed_by is compared with it.
  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(AnomaliesTest, AnAmountFarOutsideTheAccountsHistoryIsListedAndCanBeDismissed) {
  add_history();
  // Period 4 falls in the second quarter, which has no filing. The line on 1300 must add no
  // anomaly: that account has no other lines to compare with.
  add_booking(100, "2024-04-03", 2024, 4, {{"4000", "45"}, {"1300", "45"}});
  // Just above the rendered limit of 44.65, yet it must not be listed. This pins the edge:
  // comparing the raw amount with the rounded limit would list booking 101 as well.
  add_booking(101, "2024-04-04", 2024, 4, {{"4000", "44.652"}});

  auto answer = list();
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The history of 10 and 20 has its middle at 15, and the upper limit lies 29.65 above that. The
  // same distance below would be negative; the expected low end is 0.00. The whole text is
  // compared, so field order and the two decimals count too.
  EXPECT_EQ(answer.body,
            R"({"items":[{"transaction_id":100,"date":"2024-04-03","description":"Boeking 100","journal_id":"MEMO",)"
            R"("anomalies":[{"type":"amount_outlier","account_id":"4000","account_description":"Kantoorkosten",)"
            R"("amount":"45.00","typical_low":"0.00","typical_high":"44.65"}]}],"total":1})");

  // The kind is matched with regard to case: a capital A is enough for a 400.
  auto misspelt = dismiss(R"({"transaction_id":100,"anomaly_type":"Amount_outlier"})");
  EXPECT_EQ(misspelt.status, 400);
  EXPECT_EQ(error_key(misspelt), "error.invalid_anomaly_type");
  // The kind is checked first, even for a company the caller cannot reach.
  auto outsider = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme"})));
  // The leading space makes the kind invalid, as it is not trimmed. The query names acme, which
  // the caller may reach, and the body beta, which the caller may not; the error must still be
  // about the kind.
  auto elsewhere = call_json("POST", "/api/v1/anomalies/dismiss?company_id=acme", {outsider},
                             R"({"company_id":"beta","transaction_id":100,"anomaly_type":" amount_outlier"})");
  EXPECT_EQ(error_key(elsewhere), "error.invalid_anomaly_type");

  // Dismissing twice gives the same answer both times, and the count below shows that it leaves a
  // single row.
  for (int i = 0; i < 2; ++i) {
    auto dismissed = dismiss(R"({"transaction_id":100,"anomaly_type":"amount_outlier"})");
    ASSERT_EQ(dismissed.status, 200) << dismissed.body;
    EXPECT_EQ(dismissed.body, R"({"status":"dismissed"})");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM anomaly_dismissals WHERE company_id = 'default' AND transaction_id = 100 "
                  "AND dismissed_by = ?1",
                  {admin_id_}),
            1);
  // A booking whose last anomaly is dismissed leaves the list altogether, and total drops with it.
  EXPECT_EQ(list().body, R"({"items":[],"total":0})");
}

TEST_F(AnomaliesTest, ABookingKeepsItsOtherKindsWhenOneIsDismissedAndTheListIsNewestFirst) {
  add_history();
  // Two bookings of R1 with the same total three days apart, one of them also an outlier.
  add_booking(100, "2024-04-03", 2024, 4, {{"4000", "90", "R1"}});
  add_booking(101, "2024-04-06", 2024, 4, {{"4000", "90", "R1"}});
  // No relation, so this one can only be an outlier. It shares its date with 101 and must come
  // before it: on equal dates the higher id goes first.
  add_booking(102, "2024-04-06", 2024, 4, {{"4000", "300.129"}});

  // Fetches the list anew on each call, so it shows the effect of a dismissal. Each entry is the
  // booking id followed by its kinds in the order of the answer.
  auto shown = [&] {
    std::vector<std::string> out;
    const json::Value body = body_json(list());
    for (const json::Value& item : body.find("items")->as_array()) {
      std::string kinds;
      for (const json::Value& anomaly : item.find("anomalies")->as_array())
        kinds += " " + anomaly.find("type")->as_string();
      out.push_back(fmt::format("{}{}", json::to_string(*item.find("transaction_id")), kinds));
    }
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"102 amount_outlier", "101 amount_outlier possible_duplicate",
                                               "100 amount_outlier possible_duplicate"}));
  // The body may also be an array with the fields by position: company, booking, kind. The null
  // company ends up at default, as the next expectation shows by the missing outlier of 100.
  ASSERT_EQ(dismiss(R"([null,100,"amount_outlier"])").status, 200);
  EXPECT_EQ(shown(), (std::vector<std::string>{"102 amount_outlier", "101 amount_outlier possible_duplicate",
                                               "100 possible_duplicate"}));

  const json::Value body = body_json(list());
  // The last item is the oldest booking, 100. Its counterpart 101 is the later one, and days_apart
  // is still a positive 3.
  EXPECT_EQ(json::to_string(body.find("items")->as_array().back()),
            R"({"transaction_id":100,"date":"2024-04-03","description":"Boeking 100","journal_id":"MEMO",)"
            R"("anomalies":[{"type":"possible_duplicate","relation_id":"R1","relation_name":"Janssen",)"
            R"("amount":"90.00","other_transaction_id":101,"days_apart":3}]})");
}

// Seven bookings go in and two come out. Those left out as candidates can still be the
// counterpart: both results name booking 1, which lies in the filed quarter.
TEST_F(AnomaliesTest, OnlyUnfiledQuartersOfTheLastFiveYearsWithoutReversalsAreCandidates) {
  // Invoice F1 of R1 in several bookings: every candidate among them is a duplicate invoice.
  const Line invoice{"1300", "50", "R1", "F1"};
  add_booking(1, "2024-01-05", 2024, 1, {invoice});     // quarter 1, filed
  add_booking(2, "2024-04-05", 2024, 4, {invoice});     // quarter 2, only a monthly filing
  add_booking(3, "2024-07-05", 2024, 0, {invoice});     // period 0 counts as quarter 1: filed
  add_booking(4, "2021-07-05", 2021, 7, {invoice});     // before 2022: not loaded
  add_booking(5, "2022-07-05", 2022, 7, {invoice});     // reversed by 6
  add_booking(6, "2022-07-06", 2022, 7, {invoice}, 5);  // a reversal
  // Matches F1 despite the spaces and the small letter, and although neither its amount nor its
  // date can be read. Period 8 of 2022 is in an unfiled quarter.
  add_booking(7, "not a date", 2022, 8, {{"1300", "abc", "R1", " f1 "}});
  file(2024, "quarter", 1);
  file(2024, "month", 4);

  auto answer = list("?company_id=default");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value body = body_json(answer);
  std::vector<std::string> shown;
  for (const json::Value& item : body.find("items")->as_array()) {
    // Takes the first anomaly only; a second kind on the same booking would not show here.
    const json::Value& anomaly = item.find("anomalies")->as_array().front();
    shown.push_back(fmt::format("{} {} {} {}", json::to_string(*item.find("transaction_id")),
                                item.find("date")->as_string(), anomaly.find("type")->as_string(),
                                json::to_string(*anomaly.find("other_transaction_id"))));
  }
  // Text order of the stored dates, newest first: "not a date" sorts after every ISO date.
  EXPECT_EQ(shown, (std::vector<std::string>{"7 not a date duplicate_invoice 1", "2 2024-04-05 duplicate_invoice 1"}));
  EXPECT_EQ(json::to_string(*body.find("total")), "2");

  // The company is checked like every company the caller names.
  auto outsider = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme"})));
  EXPECT_EQ(call("GET", "/api/v1/anomalies?company_id=acme", {outsider}).status, 200);
  // Same caller and route as above; only the company differs, so the 403 comes from the company
  // check.
  EXPECT_EQ(call("GET", "/api/v1/anomalies?company_id=default", {outsider}).status, 403);
}

// The amounts' texts and the labels are tested in tests/bookings/anomaly_view_test.cc.
TEST(AnomalyRendering, AnAnomalyShowsOnlyTheFieldsOfItsKind) {
  // Built by hand, without database or routes. The leading 7 must not turn up in the rendering.
  bookings::Anomaly combo{7, bookings::Anomaly::AccountVatCombo{"8000", {}, {"1510"}}};
  // Only 1510 has a label, so 8000 gets an empty description instead of losing the field. An empty
  // list of accounts is likewise written as [].
  EXPECT_EQ(json::write_to_string(bookings::anomaly_view(combo, {{{"1510", "Af te dragen btw"}}, {}})),
            "{\"type\":\"account_vat_combo\",\"account_id\":\"8000\",\"account_description\":\"\","
            "\"vat_accounts\":[],\"usual_vat_accounts\":[\"1510 \u2014 Af te dragen btw\"]}");
}

}  // namespace
}  // namespace mendavor::api::testing
