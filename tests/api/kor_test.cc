// The small-business scheme (KOR) under /api/v1/kor: the status against the threshold, enabling
// and disabling, their settings rows and audit entries.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

class KorTest : public FiscalApiTest {
 protected:
  // Half past eleven in the evening UTC, when zones just east of it are already at 8 March. A
  // start date filled in from local time could then differ from the 2025-03-07 expected below. The
  // clock is set after the base set-up so that this value is the one that stays.
  void SetUp() override {
    FiscalApiTest::SetUp();
    clock::set_for_testing(*clock::parse_rfc3339("2025-03-07T23:30:00+00:00"));
  }
  // The company travels in the query string; a company_id in the body is up to the test.
  http::Response enable(std::string_view body, std::string_view company = "default") {
    return call_json("POST", fmt::format("/api/v1/kor/enable?company_id={}", company), {admin_}, std::string(body));
  }
  // Names no company at all, so the request falls to company default.
  http::Response disable(std::string_view body) {
    return call_json("POST", "/api/v1/kor/disable", {admin_}, std::string(body));
  }
  // The company's own KOR rows as "key=value (description)", by key.
  std::vector<std::string> kor_rows(std::string_view company = "default") {
    // Reads the table directly and so shows no inherited values, unlike the status endpoint.
    // Ordering by key gives enabled, start_date, threshold.
    auto rows = pool().fetch_all(
        "SELECT key, value, description FROM settings WHERE company_id = ?1 AND key LIKE 'kor%' ORDER BY key",
        {company});
    // An ASSERT cannot be used in a function that returns a value. A failed query is recorded here
    // and then shown as an empty list.
    EXPECT_TRUE(rows);
    std::vector<std::string> shown;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      // A NULL description appears as "null" and an empty one as "()", so the expectations can
      // tell the two apart.
      shown.push_back(fmt::format("{}={} ({})", *row.lenient_text("key"), *row.lenient_text("value"),
                                  row.lenient_text("description").value_or("null")));
    }
    return shown;
  }
  // Lists entries in the order they were written, for all companies together; the tests below rely
  // on both.
  std::vector<std::string> audit_details(std::string_view action) {
    auto rows = pool().fetch_all("SELECT entity_type, entity_id, details FROM audit_log WHERE action = ?1 ORDER BY id",
                                 {action});
    EXPECT_TRUE(rows);
    std::vector<std::string> shown;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      shown.push_back(fmt::format("{}/{} {}", *row.lenient_text("entity_type"), *row.lenient_text("entity_id"),
                                  row.lenient_text("details").value_or("null")));
    }
    return shown;
  }
};

TEST_F(KorTest, AFreshCompanyIsOffWithTheDefaultThreshold) {
  // Amounts are strings, and their form is part of the answer: zero revenue is "0", while the
  // default threshold keeps its two decimals.
  EXPECT_EQ(get("/api/v1/kor/status?year=2025").body,
            R"({"enabled":false,"start_date":null,"threshold":"20000.00","year":2025,"ytd_revenue":"0",)"
            R"("pct_of_threshold":"0","remaining":"20000.00","warning_level":"none"})");
  // No year: the company's current fiscal year (without periods: the calendar year of today).
  EXPECT_NE(get("/api/v1/kor/status?company_id=acme").body.find(R"("year":2025)"), std::string::npos);
  // A year that cannot be read is refused; it does not fall back to the current one as an absent
  // year does.
  EXPECT_EQ(get("/api/v1/kor/status?year=20x5").status, 400);
}

TEST_F(KorTest, EnablingChecksTheDateThenTheThresholdBeforeWriting) {
  // The fourth row has a bad date and a bad threshold and expects the date error, which fixes the
  // order of the checks. 2025 is no leap year, so 29 February is refused. An empty threshold
  // counts as invalid, not as absent.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"start_date":"2025-02-29"})", "error.kor.invalid_date"},
      {R"({"start_date":"01-01-2025"})", "error.kor.invalid_date"},
      {R"({"start_date":"2025/01/01"})", "error.kor.invalid_date"},
      {R"({"start_date":"2025-02-30","threshold":"abc"})", "error.kor.invalid_date"},
      {R"({"threshold":"abc"})", "error.kor.invalid_threshold"},
      {R"({"threshold":""})", "error.kor.invalid_threshold"},
  };
  for (const auto& [body, key] : refusals) {
    auto refused = enable(body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(error_key(refused), key) << body;
  }
  // A threshold sent as a JSON number does not fit the record, so the answer is 422 and not the
  // 400 of the checks above.
  EXPECT_EQ(enable(R"({"threshold":20000})").status, 422);
  // Without admin.settings the date is never looked at.
  auto clerk = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}}, {"default"})));
  auto denied = call_json("POST", "/api/v1/kor/enable", {clerk}, R"({"start_date":"2025-02-29"})");
  EXPECT_EQ(denied.status, 400);
  // The denial is a 400 whose error field holds the key itself.
  EXPECT_EQ(body_json(denied).find("error")->as_string(), "error.permission_denied");
  // None of the refusals above may leave a settings row or an audit entry behind.
  EXPECT_TRUE(kor_rows().empty());
  EXPECT_TRUE(audit_details("kor_enable").empty());
}

TEST_F(KorTest, EnablingWritesTheThreeSettingsAsReceivedAndDisablingOnlyTheSwitch) {
  // acme already has a threshold row with a description. Enabling must replace its value, 1 by
  // 15000, and keep the text Drempel.
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value, description) "
                     "VALUES ('acme', 'kor_threshold', '1', 'Drempel')"));
  auto enabled = enable(R"({"company_id":"acme","start_date":"2024-02-29","threshold":"15000"})", "acme");
  EXPECT_EQ(enabled.body, R"({"status":"enabled","start_date":"2024-02-29","threshold":"15000"})");
  EXPECT_EQ(kor_rows("acme"), (std::vector<std::string>{"kor_enabled=true ()", "kor_start_date=2024-02-29 ()",
                                                        "kor_threshold=15000 (Drempel)"}));

  // An empty body: company default, today by the UTC clock, the default threshold.
  EXPECT_EQ(enable("{}").body, R"({"status":"enabled","start_date":"2025-03-07","threshold":"20000.00"})");
  ASSERT_EQ(disable(R"({"reason":"omzet te hoog"})").body, R"({"status":"disabled"})");
  // Disabling a scheme that is already off is accepted, and gets its own audit entry.
  ASSERT_EQ(disable("{}").status, 200);
  // Start date and threshold survive the disabling; just the switch changes.
  EXPECT_EQ(kor_rows(), (std::vector<std::string>{"kor_enabled=false ()", "kor_start_date=2025-03-07 ()",
                                                  "kor_threshold=20000.00 ()"}));
  // The first entry is from acme and the second from company default.
  EXPECT_EQ(audit_details("kor_enable"),
            (std::vector<std::string>{"settings/kor start=2024-02-29 threshold=15000",
                                      "settings/kor start=2025-03-07 threshold=20000.00"}));
  // The second disable sent no reason, which is stored as NULL and not as an empty text.
  EXPECT_EQ(audit_details("kor_disable"),
            (std::vector<std::string>{"settings/kor omzet te hoog", "settings/kor null"}));

  // A zero threshold is taken as sent; a negative one is refused and the stored one stays.
  auto negative = enable(R"({"threshold":"-100"})");
  EXPECT_EQ(negative.status, 400) << negative.body;
  EXPECT_EQ(error_key(negative), "error.value.out_of_range");
  EXPECT_NE(get("/api/v1/kor/status?year=2025").body.find(R"("threshold":"20000.00")"), std::string::npos);
  EXPECT_EQ(enable(R"({"threshold":"0"})").status, 200);
  EXPECT_NE(get("/api/v1/kor/status?year=2025").body.find(R"("threshold":"0")"), std::string::npos);
}

// The three rows are written together: a failing write leaves the scheme as it was.
TEST_F(KorTest, AFailedEnableLeavesTheSchemeOff) {
  // The trigger aborts one of the three inserts. Rows written before it in the same request must
  // disappear too, or the scheme could end up half enabled.
  ASSERT_TRUE(
      pool().execute_batch("CREATE TRIGGER refuse_threshold BEFORE INSERT ON settings WHEN NEW.key = 'kor_threshold' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_EQ(enable(R"({"start_date":"2025-01-01"})").status, 500);
  EXPECT_TRUE(kor_rows().empty());
  EXPECT_NE(get("/api/v1/kor/status?year=2025").body.find(R"("enabled":false)"), std::string::npos);
}

TEST_F(KorTest, TheStatusMeasuresTheYearsRevenueAgainstTheThreshold) {
  // 1300 is the balance side of the bookings; 8000 and 8100 are the accounts whose lines count as
  // revenue here, 4000 is a cost account.
  add_accounts({{"1300", "Balance"}, {"8000", "ProfitLoss"}, {"8100", "ProfitLoss"}, {"4000", "ProfitLoss"}});
  ASSERT_EQ(book(2025, 2, "2025-02-10", {{"1300", "Debit", "16000.00"}, {"8000", "Credit", "16000.00"}}).status, 200);
  // A debit on a revenue account lowers the total: 16000.00 - 8.00 = 15992.00.
  ASSERT_EQ(book(2025, 3, "2025-03-01", {{"8100", "Debit", "8.00"}, {"1300", "Credit", "8.00"}}).status, 200);
  // None of these count: another year, a cost account, a line whose account is not in the chart.
  ASSERT_EQ(book(2024, 12, "2024-12-10", {{"1300", "Debit", "500.00"}, {"8000", "Credit", "500.00"}}).status, 200);
  ASSERT_EQ(book(2025, 2, "2025-02-11", {{"4000", "Debit", "70.00"}, {"1300", "Credit", "70.00"}}).status, 200);
  // Transaction 900 is unposted, so its 5000.00 stays out. In 901 the first line has amount 999.00
  // but base_amount 0.00, and the base amount is what counts; adding 999.00 would give 16991.00.
  // Its second line uses account 8999, which was never added.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, is_posted) "
      "VALUES ('default', 900, 'MEMO', 'Concept', 2, 2025, '2025-02-12', 0), "
      "('default', 901, 'MEMO', 'Vreemd', 2, 2025, '2025-02-12', 1);"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, base_amount) VALUES "
      "('default', 900, 1, '8000', '2025-02-12', 'r', '5000.00', 'Credit', NULL), "
      "('default', 901, 1, '8000', '2025-02-12', 'r', '999.00', 'Credit', '0.00'), "
      "('default', 901, 2, '8999', '2025-02-12', 'r', '5000.00', 'Credit', NULL);"));

  // 15992.00 of 20000.00 is 79.96 percent, shown rounded as 80.0, and 4008.00 remains. While the
  // scheme is off the warning level stays none, whatever the share.
  EXPECT_EQ(get("/api/v1/kor/status?year=2025").body,
            R"({"enabled":false,"start_date":null,"threshold":"20000.00","year":2025,"ytd_revenue":"15992.00",)"
            R"("pct_of_threshold":"80.0","remaining":"4008.00","warning_level":"none"})");
  ASSERT_EQ(enable(R"({"start_date":"2025-01-01"})").status, 200);
  // The same figures with the scheme on now give the level warning.
  EXPECT_EQ(get("/api/v1/kor/status?year=2025").body,
            R"({"enabled":true,"start_date":"2025-01-01","threshold":"20000.00","year":2025,"ytd_revenue":"15992.00",)"
            R"("pct_of_threshold":"80.0","remaining":"4008.00","warning_level":"warning"})");
  // Company default's rows are inherited by a company without its own.
  EXPECT_EQ(get("/api/v1/kor/status?company_id=acme&year=2025").body,
            R"({"enabled":true,"start_date":"2025-01-01","threshold":"20000.00","year":2025,"ytd_revenue":"0",)"
            R"("pct_of_threshold":"0","remaining":"20000.00","warning_level":"none"})");
  // The switch is compared exactly: TRUE in capitals does not count as on. A stored threshold that
  // is no number gives way to the default of 20000.00, without an error, and the start date is
  // still shown.
  set_setting("default", "kor_enabled", "TRUE");
  set_setting("default", "kor_threshold", "abc");
  EXPECT_EQ(get("/api/v1/kor/status?year=2025").body,
            R"({"enabled":false,"start_date":"2025-01-01","threshold":"20000.00","year":2025,"ytd_revenue":"15992.00",)"
            R"("pct_of_threshold":"80.0","remaining":"4008.00","warning_level":"none"})");
}

}  // namespace
}  // namespace mendavor::api::testing
