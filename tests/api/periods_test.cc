// The fiscal period routes: generating and listing a year's periods, closing one with the mails a
// company may ask for, and the refusals of bad queries.
#include <gtest/gtest.h>

#include "api/routes/periods_routes.h"
#include "fiscal/period_close.h"
#include "fiscal_fixture.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

using PeriodsTest = FiscalApiTest;

TEST_F(PeriodsTest, GenerateListAndCloseAPeriodThatThenRefusesBookings) {
  add_accounts({{"4000", "ProfitLoss"}, {"1600", "Balance"}});
  auto generated = post("/api/v1/periods?year=2025");
  EXPECT_EQ(generated.status, 200);
  EXPECT_EQ(generated.body, R"({"status":"created","year":2025})");
  EXPECT_EQ(post("/api/v1/periods?year=2025").body, generated.body);  // nothing new, the same answer

  auto listed = get("/api/v1/periods?year=2025");
  ASSERT_EQ(listed.status, 200);
  const auto periods = body_json(listed).as_array();
  ASSERT_EQ(periods.size(), 12u);
  EXPECT_EQ(json::to_string(periods[0]),
            R"({"company_id":"default","fiscal_year":2025,"period_number":1,"description":"Periode 1",)"
            R"("start_date":"2025-01-01","end_date":"2025-01-31","status":"Open"})");
  // No year named: the company's current fiscal year, the one holding today.
  clock::set_for_testing(*clock::parse_rfc3339("2025-07-01T12:00:00+00:00"));
  EXPECT_EQ(get("/api/v1/periods").body, listed.body);
  clock::set_for_testing(*clock::parse_rfc3339("2026-07-01T12:00:00+00:00"));
  EXPECT_EQ(get("/api/v1/periods").body, "[]");
  clock::set_for_testing(std::nullopt);
  EXPECT_EQ(get("/api/v1/periods?year=2026").body, "[]");

  auto closed = post("/api/v1/periods/close?year=2025&period=3");
  EXPECT_EQ(closed.status, 200);
  EXPECT_EQ(closed.body,
            R"({"status":"closed","year":2025,"period":3,"email_status":null,"budget_alert_status":null})");
  EXPECT_EQ(post("/api/v1/periods/close?year=2025&period=3").body, closed.body);  // closing again is no error
  EXPECT_EQ(json::to_string(*body_json(get("/api/v1/periods?year=2025")).as_array()[2].find("status")), R"("Closed")");

  auto refused = book(2025, 3, "2025-03-10", {{"4000", "Debit", "10.00"}, {"1600", "Credit", "10.00"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(error_key(refused), "error.period_closed");
  EXPECT_EQ(book(2025, 4, "2025-04-10", {{"4000", "Debit", "10.00"}, {"1600", "Credit", "10.00"}}).status, 200);
}

// After the start month changed, a year's periods are cut anew by the company's calendar while
// nothing holds them; a booking in the days they move or a closed period keeps them, and the
// refusal names it. Only a year whose periods match is "created".
TEST_F(PeriodsTest, AYearWhoseStartMonthChangedIsCutAnewWhileNothingHoldsIt) {
  add_accounts({{"4000", "ProfitLoss"}, {"1600", "Balance"}});
  ASSERT_EQ(post("/api/v1/periods?year=2025").status, 200);  // January to December
  ASSERT_EQ(book(2026, 2, "2026-02-11", {{"4000", "Debit", "10.00"}, {"1600", "Credit", "10.00"}}).status, 200);
  set_setting("default", "fiscal_year_start_month", "4");
  auto first_period = [&] { return json::to_string(body_json(get("/api/v1/periods?year=2025")).as_array()[0]); };
  const std::string before = first_period();

  // April 2025 to March 2026 would take in the booking of February 2026.
  auto held = post("/api/v1/periods?year=2025");
  EXPECT_EQ(held.status, 409);
  EXPECT_EQ(error_key(held), "error.periods.in_use");
  EXPECT_EQ(json::to_string(*body_json(held).find("error_params")),
            R"({"fiscal_year":"2025","bookings":"1","more":"false"})");
  EXPECT_EQ(first_period(), before);

  ASSERT_TRUE(pool().execute_batch("DELETE FROM transaction_lines; DELETE FROM transactions;"));
  ASSERT_EQ(post("/api/v1/periods/close?year=2025&period=5").status, 200);
  auto closed = post("/api/v1/periods?year=2025");
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(error_key(closed), "error.periods.closed");
  EXPECT_EQ(body_json(closed).find("error_params")->find("periods")->as_string(), "5");
  EXPECT_EQ(first_period(), before);

  ASSERT_TRUE(pool().execute("UPDATE fiscal_periods SET status = 'Open' WHERE company_id = 'default'"));
  auto recut = post("/api/v1/periods?year=2025");
  EXPECT_EQ(recut.body, R"({"status":"recut","year":2025})");
  const auto periods = body_json(get("/api/v1/periods?year=2025")).as_array();
  ASSERT_EQ(periods.size(), 12u);
  EXPECT_EQ(json::to_string(periods[0]),
            R"({"company_id":"default","fiscal_year":2025,"period_number":1,"description":"Periode 1",)"
            R"("start_date":"2025-04-01","end_date":"2025-04-30","status":"Open"})");
  EXPECT_EQ(periods[11].find("end_date")->as_string(), "2026-03-31");
  EXPECT_EQ(post("/api/v1/periods?year=2025").body, R"({"status":"created","year":2025})");
  // February 2026 now lies in period 11 of 2025.
  EXPECT_EQ(book(2025, 11, "2026-02-11", {{"4000", "Debit", "10.00"}, {"1600", "Credit", "10.00"}}).status, 200);
}

// A period the company does not have is not found, and nothing is mailed for it.
TEST_F(PeriodsTest, ClosingAPeriodThatDoesNotExistIsNotFound) {
  set_setting("default", "email_on_period_close", "true");
  ASSERT_EQ(post("/api/v1/periods?year=2025").status, 200);
  for (std::string_view target : {"/api/v1/periods/close?year=2025&period=13", "/api/v1/periods/close?year=2024",
                                  "/api/v1/periods/close?year=2025&period=0"}) {
    SCOPED_TRACE(target);
    auto refused = post(target);
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(error_key(refused), "error.not_found");
    EXPECT_EQ(body_json(refused).find("error_params")->find("entity")->as_string(), "FiscalPeriod");
  }
  EXPECT_EQ(json::to_string(*body_json(post("/api/v1/periods/close?year=2024&period=7")).find("error_params")),
            R"({"entity":"FiscalPeriod","id":"2024-7"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE status = 'Closed'"), 0);
  // Periods of a company that does not exist are not generated either.
  EXPECT_EQ(post("/api/v1/periods?company_id=nope&year=2025").status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'nope'"), 0);
}

TEST_F(PeriodsTest, MailsAndAlertsRunOnlyWhenTheirSettingIsExactlyTrue) {
  ASSERT_EQ(post("/api/v1/periods?year=2025").status, 200);
  struct Case {
    std::string_view email_setting;
    std::string_view alert_setting;
    std::string_view email_status;
    std::string_view budget_alert_status;
  };
  // The monthly mail has no accountant to go to and reports that; the alerts find no budgets to
  // exceed.
  const Case cases[] = {
      {"true", "false", R"("failed: accountant_email is not configured")", "null"},
      {"false", "true", "null", R"x("nothing_to_alert (0 within budget)")x"},
      {"TRUE", "1", "null", "null"},
      {"yes", "true ", "null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} / {}", c.email_setting, c.alert_setting));
    set_setting("default", "email_on_period_close", c.email_setting);
    set_setting("default", "budget_alert_enabled", c.alert_setting);
    auto closed = post("/api/v1/periods/close?year=2025&period=5");
    ASSERT_EQ(closed.status, 200);
    EXPECT_EQ(closed.body, fmt::format(R"({{"status":"closed","year":2025,"period":5,"email_status":{},)"
                                       R"("budget_alert_status":{}}})",
                                       c.email_status, c.budget_alert_status));
  }
  // A company's own setting counts before company default's.
  set_setting("default", "email_on_period_close", "false");
  set_setting("default", "budget_alert_enabled", "false");
  set_setting("acme", "email_on_period_close", "true");
  ASSERT_EQ(post("/api/v1/periods?company_id=acme&year=2025").status, 200);
  EXPECT_NE(body_json(post("/api/v1/periods/close?company_id=acme&year=2025&period=5")).find("email_status")->type(),
            json::Value::Type::Null);
}

TEST_F(PeriodsTest, BadQueriesAreRefusedBeforeAnythingIsWritten) {
  const ExpectedAnswer cases[] = {
      {"POST", "/api/v1/periods?year=abc", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"POST", "/api/v1/periods?year=2147483648", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
      {"POST", "/api/v1/periods/close?year=2025&period=256", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
      {"POST", "/api/v1/periods/close?year=2025&period=-1", 400,
       "Failed to deserialize query string: invalid digit found in string"},
      {"GET", "/api/v1/periods?year=2025&year=2026", 400, "Failed to deserialize query string: duplicate field `year`"},
      {"POST", "/api/v1/periods?year=40000", 400,
       R"({"error":"error.value.out_of_range|field=year&value=40000&min=1900&max=9999",)"
       R"("error_key":"error.value.out_of_range","error_params":{"field":"year","value":"40000","min":"1900",)"
       R"("max":"9999"}})"},
      {"GET", "/api/v1/periods?year=0", 400,
       R"({"error":"error.query_value|field=year&value=0&allowed=1..9999","error_key":"error.query_value",)"
       R"("error_params":{"field":"year","value":"0","allowed":"1..9999"}})"},
      {"POST", "/api/v1/periods?year=1899", 400,
       R"({"error":"error.value.out_of_range|field=year&value=1899&min=1900&max=9999",)"
       R"("error_key":"error.value.out_of_range","error_params":{"field":"year","value":"1899","min":"1900",)"
       R"("max":"9999"}})"},
  };
  expect_answers(cases);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods"), 0);
}

// The outcome texts, including failures whose own text is for the log only.
TEST(PeriodCloseStatusTexts, EachOutcomeHasItsText) {
  using Run = budgets::BudgetAlertRun;
  budgets::BudgetAlertRow row{"4000", "Kosten", *Decimal::parse("100.00"), *Decimal::parse("120.00"),
                              *Decimal::parse("120.0")};
  struct Case {
    std::optional<Result<Run>> alerts;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {Run{{row, row}, "boekhouder@example.nl"}, "sent 2 to boekhouder@example.nl"},
      {Run{{}, std::nullopt}, "nothing_to_alert (0 within budget)"},
      {fail(DomainError::validation("error.notification_email_missing")),
       R"x(failed: Validation("error.notification_email_missing"))x"},
      {fail(DomainError::storage("email failed: smtp.example.nl refused the password of jan")),
       R"x(failed: Storage("Internal storage error — see server logs"))x"},
      {fail(DomainError::internal("budget figures overflow")),
       R"x(failed: Internal(Error { message: "Internal error — see server logs", causes: [] }))x"},
  };
  mendavor::testing::LogCapture log;
  for (const Case& c : cases) {
    fiscal::PeriodCloseOutcome outcome;
    outcome.budget_alerts = c.alerts;
    EXPECT_EQ(budget_alert_status_text(outcome), c.text);
  }
  EXPECT_TRUE(log.contains(log::Level::error, "refused the password of jan"));  // the real text went to the log

  fiscal::PeriodCloseOutcome mailed;
  EXPECT_EQ(email_status_text(mailed), std::nullopt);
  mailed.mail = std::string("accountant@example.nl");
  EXPECT_EQ(email_status_text(mailed), "sent to accountant@example.nl");
  mailed.mail = std::unexpected(mail::MailFailure{mail::MailProblem::NoRecipient, "accountant_email is not configured",
                                                  "accountant_email is not configured"});
  EXPECT_EQ(email_status_text(mailed), "failed: accountant_email is not configured");
  // A mail server's own words stay in the log.
  mailed.mail = std::unexpected(mail::MailFailure{mail::MailProblem::ServerFailed,
                                                  "Failed to send email: the mail server did not accept the mail",
                                                  "Failed to send email: ... (550 jan@example.nl unknown)"});
  EXPECT_EQ(email_status_text(mailed), "failed: Failed to send email: the mail server did not accept the mail");
}

}  // namespace
}  // namespace mendavor::api::testing
