// The budget routes: the cells of a year, the bulk write and the copy (all or nothing), the
// variance against posted bookings, the alerts' preview and refusals, and bad input of every kind.
// Mail that actually goes out is tested against the real binary (tests/e2e/budget_alerts_test.cc).
#include <gtest/gtest.h>

#include "core/clock.h"
#include "fiscal_fixture.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

class BudgetsTest : public FiscalApiTest {
 protected:
  http::Response post(std::string_view target, std::string body,
                      std::optional<std::pair<std::string, std::string>> who = std::nullopt) {
    return call_json("POST", target, {who.value_or(admin_)}, std::move(body));
  }

  void upsert(std::int32_t year, std::string_view account, int month, std::string_view amount,
              std::string_view note_json = "null", std::string_view company = "default") {
    auto saved = post("/api/v1/budgets",
                      fmt::format(R"({{"company_id":"{}","fiscal_year":{},"account_id":"{}","month":{},"amount":"{}",)"
                                  R"("note":{}}})",
                                  company, year, account, month, amount, note_json));
    ASSERT_EQ(saved.status, 200) << saved.body;
  }

  std::string cells(std::int32_t year, std::string_view company = "default") {
    return get(fmt::format("/api/v1/budgets?year={}&company_id={}", year, company)).body;
  }

  // The twelve month objects of an account whose only figures are `filled` (month -> budget,
  // actual, variance); every other month is all 0.
  static std::string months_json(
      std::initializer_list<std::tuple<int, std::string_view, std::string_view, std::string_view>> filled) {
    std::string out;
    for (int m = 1; m <= 12; ++m) {
      std::string_view budget = "0", actual = "0", variance = "0";
      for (const auto& [month, b, a, v] : filled) {
        if (month == m) std::tie(budget, actual, variance) = std::tie(b, a, v);
      }
      out += fmt::format(R"({}{{"month":{},"budget":"{}","actual":"{}","variance":"{}"}})", m == 1 ? "" : ",", m,
                         budget, actual, variance);
    }
    return out;
  }
};

TEST_F(BudgetsTest, CellsAreWrittenListedInAccountTextOrderOverwrittenAndRemoved) {
  add_accounts({{"200", "ProfitLoss"}, {"1000", "Balance"}, {"4000", "ProfitLoss"}});
  add_accounts({{"4000", "ProfitLoss"}}, "acme");
  auto saved = post("/api/v1/budgets", R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":"12.50"})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, R"({"status":"saved"})");
  EXPECT_EQ(cells(2024), R"({"year":2024,"items":[{"account_id":"4000","month":1,"amount":"12.50","note":null}]})");

  // The second write of a cell replaces amount and note; a missing note clears the old one.
  upsert(2024, "200", 10, "1", R"("huur")");
  upsert(2024, "200", 2, "2", R"("oud")");
  upsert(2024, "200", 2, "-3.000");
  upsert(2024, "1000", 12, "7", R"("x")");
  // A cell of an account the company does not have is refused: 4100 exists only in acme.
  add_accounts({{"4100", "ProfitLoss"}}, "acme");
  for (std::string_view account : {"", "4100"}) {
    auto unknown = post("/api/v1/budgets",
                        fmt::format(R"({{"fiscal_year":2024,"account_id":"{}","month":5,"amount":"0"}})", account));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, fmt::format(R"({{"error":"LedgerAccount '{0}' not found","error_key":"error.not_found",)"
                                        R"("error_params":{{"entity":"LedgerAccount","id":"{0}"}}}})",
                                        account));
  }
  EXPECT_EQ(cells(2024), R"({"year":2024,"items":[)"
                         R"({"account_id":"1000","month":12,"amount":"7","note":"x"},)"
                         R"({"account_id":"200","month":2,"amount":"-3.000","note":null},)"
                         R"({"account_id":"200","month":10,"amount":"1","note":"huur"},)"
                         R"({"account_id":"4000","month":1,"amount":"12.50","note":null}]})");
  EXPECT_EQ(cells(2023), R"({"year":2023,"items":[]})");

  // The body's company is the one written; the list reads its own.
  upsert(2024, "4000", 1, "99", "null", "acme");
  EXPECT_EQ(cells(2024, "acme"),
            R"({"year":2024,"items":[{"account_id":"4000","month":1,"amount":"99","note":null}]})");

  // The answer says whether the cell held a budget; the second delete of a cell finds none.
  const std::pair<std::string_view, bool> deletes[] = {
      {"/api/v1/budgets/delete?fiscal_year=2024&account_id=200&month=10", true},
      {"/api/v1/budgets/delete?fiscal_year=2024&account_id=200&month=10", false},
      {"/api/v1/budgets/delete?fiscal_year=2024&account_id=4000&month=13", false},
      {"/api/v1/budgets/delete?fiscal_year=2031&account_id=4000&month=1", false}};
  for (const auto& [target, removed] : deletes) {
    SCOPED_TRACE(target);
    auto deleted = call("DELETE", target, {admin_});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body, fmt::format(R"({{"status":"deleted","removed":{}}})", removed));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets WHERE company_id = 'default'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets WHERE account_id = '200' AND month = 10"), 0);
}

TEST_F(BudgetsTest, BadInputIsRefusedAndWritesNothing) {
  add_accounts({{"4000", "ProfitLoss"}});
  upsert(2024, "4000", 1, "10");
  struct Case {
    std::string_view method;
    std::string_view target;
    std::string_view body;  // empty: none
    int status;
    std::string answer;
  };
  constexpr std::string_view kCell = "/api/v1/budgets";
  const std::string fit = "Failed to deserialize the JSON body into the target type: ";
  const std::string query = "Failed to deserialize query string: ";
  const auto validation = [](std::string_view text) {
    return fmt::format(R"({{"error":"{}","error_key":"error.validation","error_params":{{}}}})", text);
  };
  const Case cases[] = {
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":13,"amount":"1"})", 400,
       R"({"error":"error.invalid_month|month=13","error_key":"error.invalid_month","error_params":{"month":"13"}})"},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":0,"amount":"1"})", 400,
       R"({"error":"error.invalid_month|month=0","error_key":"error.invalid_month","error_params":{"month":"0"}})"},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":""})", 400,
       validation("invalid amount: Invalid decimal: empty")},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":"abc"})", 400,
       validation("invalid amount: Invalid decimal: unknown character")},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":" 5"})", 400,
       validation("invalid amount: Invalid decimal: unknown character")},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":300,"amount":"1"})", 422,
       fit + "month: invalid value: integer `300`, expected u8 at line 1 column 51"},
      {"POST", kCell, R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":12.5})", 422,
       fit + "amount: invalid type: floating point `12.5`, expected a string at line 1 column 63"},
      {"POST", kCell, R"({"fiscal_year":2024,"fiscal_year":2025,"account_id":"4000","month":1,"amount":"1"})", 422,
       fit + "duplicate field `fiscal_year` at line 1 column 33"},
      {"POST", kCell, R"({"company_id":"nope","fiscal_year":2024,"account_id":"4000","month":1,"amount":"1"})", 404,
       R"({"error":"Company 'nope' not found","error_key":"error.not_found","error_params":{"entity":"Company","id":"nope"}})"},
      {"POST", "/api/v1/budgets/bulk", R"({"fiscal_year":2024,"items":[{"account_id":"4000","month":1,"amount":1}]})",
       422, fit + "items[0].amount: invalid type: integer `1`, expected a string at line 1 column 70"},
      {"POST", "/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2024,"overwrite":true})", 400,
       validation("source_year and target_year must differ")},
      {"POST", "/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2025,"multiplier":"1,05"})", 400,
       validation("invalid multiplier: Invalid decimal: unknown character")},
      {"POST", "/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2025,"multiplier":1.05})", 422,
       fit + "multiplier: invalid type: floating point `1.05`, expected a string at line 1 column 56"},
      {"POST", "/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2025,"overwrite":null})", 422,
       fit + "overwrite: invalid type: null, expected a boolean at line 1 column 55"},
      {"POST", "/api/v1/budgets/send-alerts", R"({"through_month":3})", 422,
       fit + "missing field `year` at line 1 column 19"},
      {"POST", "/api/v1/budgets/send-alerts", R"({"year":2024,"dry_run":null})", 422,
       fit + "dry_run: invalid type: null, expected a boolean at line 1 column 27"},
      {"GET", "/api/v1/budgets?company_id=default", "", 400, query + "missing field `year`"},
      {"GET", "/api/v1/budgets?year=2024&year=2025", "", 400, query + "duplicate field `year`"},
      {"GET", "/api/v1/budgets/variance?account_id=4000", "", 400, query + "missing field `year`"},
      {"DELETE", "/api/v1/budgets/delete?fiscal_year=2024&account_id=4000&month=256", "", 400,
       query + "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.method, c.target, c.body));
    auto answer = c.body.empty() ? call(c.method, c.target, {admin_})
                                 : call_json(c.method, c.target, {admin_}, std::string(c.body));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.answer);
  }
  EXPECT_EQ(cells(2024), R"({"year":2024,"items":[{"account_id":"4000","month":1,"amount":"10","note":null}]})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets"), 1);
}

TEST_F(BudgetsTest, BulkWritesRemovesAndSkipsAllOrNothing) {
  add_accounts({{"4000", "ProfitLoss"}, {"4100", "ProfitLoss"}});
  upsert(2024, "4000", 6, "50");
  upsert(2024, "4000", 7, "70");
  auto saved = post("/api/v1/budgets/bulk",
                    R"({"fiscal_year":2024,"items":[{"account_id":"4000","month":5,"amount":"100"},)"
                    R"({"account_id":"4000","month":14,"amount":"1"},{"account_id":"4000","month":6,"amount":" "},)"
                    R"({"account_id":"4000","month":0,"amount":"abc"},)"
                    R"({"account_id":"4100","month":1,"amount":"1.5","note":"n"}]})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, R"({"status":"saved","count":2})");
  const std::string after = R"({"year":2024,"items":[{"account_id":"4000","month":5,"amount":"100","note":null},)"
                            R"({"account_id":"4000","month":7,"amount":"70","note":null},)"
                            R"({"account_id":"4100","month":1,"amount":"1.5","note":"n"}]})";
  EXPECT_EQ(cells(2024), after);

  // A bad third item undoes the removal and the write before it.
  auto refused =
      post("/api/v1/budgets/bulk",
           R"({"fiscal_year":2024,"items":[{"account_id":"4000","month":7,"amount":"\t"},)"
           R"({"account_id":"4000","month":8,"amount":"8"},{"account_id":"4000","month":9,"amount":"9x"}]})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.validation");
  EXPECT_TRUE(body_json(refused).find("error")->as_string().starts_with("invalid amount: ")) << refused.body;
  EXPECT_EQ(cells(2024), after);

  auto empty = post("/api/v1/budgets/bulk", R"({"company_id":null,"fiscal_year":2024,"items":[]})");
  EXPECT_EQ(empty.body, R"({"status":"saved","count":0})");
  EXPECT_EQ(cells(2024), after);
}

TEST_F(BudgetsTest, CopyScalesKeepsOrReplacesTheTargetAndFailsWhole) {
  add_accounts({{"4000", "ProfitLoss"}, {"4100", "ProfitLoss"}, {"4200", "ProfitLoss"}});
  upsert(2024, "4000", 1, "200", R"("huur")");
  upsert(2024, "4000", 2, "12.345");
  upsert(2024, "4100", 1, "100.5");
  upsert(2025, "4000", 1, "999", R"("eigen")");
  upsert(2025, "4200", 3, "5");

  auto kept = post("/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2025,"multiplier":"1.05"})");
  EXPECT_EQ(kept.status, 200);
  EXPECT_EQ(kept.body, R"({"status":"copied","source_year":2024,"target_year":2025,"source_count":3,"copied":2,)"
                       R"("multiplier":"1.05"})");
  EXPECT_EQ(cells(2025), R"({"year":2025,"items":[{"account_id":"4000","month":1,"amount":"999","note":"eigen"},)"
                         R"({"account_id":"4000","month":2,"amount":"12.96","note":null},)"
                         R"({"account_id":"4100","month":1,"amount":"105.52","note":null},)"
                         R"({"account_id":"4200","month":3,"amount":"5","note":null}]})");

  auto plain = post("/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2026,"multiplier":"  "})");
  EXPECT_EQ(plain.body, R"({"status":"copied","source_year":2024,"target_year":2026,"source_count":3,"copied":3,)"
                        R"("multiplier":"1"})");
  EXPECT_EQ(cells(2026), R"({"year":2026,"items":[{"account_id":"4000","month":1,"amount":"200","note":"huur"},)"
                         R"({"account_id":"4000","month":2,"amount":"12.34","note":null},)"
                         R"({"account_id":"4100","month":1,"amount":"100.5","note":null}]})");

  // Overwrite empties the target year first; a zero factor writes a plain 0.
  auto replaced = post("/api/v1/budgets/copy-from",
                       R"({"source_year":2024,"target_year":2025,"multiplier":"0.00","overwrite":true})");
  EXPECT_EQ(replaced.body, R"({"status":"copied","source_year":2024,"target_year":2025,"source_count":3,"copied":3,)"
                           R"("multiplier":"0.00"})");
  EXPECT_EQ(cells(2025), R"({"year":2025,"items":[{"account_id":"4000","month":1,"amount":"0","note":"huur"},)"
                         R"({"account_id":"4000","month":2,"amount":"0","note":null},)"
                         R"({"account_id":"4100","month":1,"amount":"0","note":null}]})");

  auto overwrite_from_nothing =
      post("/api/v1/budgets/copy-from", R"({"source_year":2030,"target_year":2026,"overwrite":true})");
  EXPECT_EQ(overwrite_from_nothing.body, R"({"status":"copied","source_year":2030,"target_year":2026,"source_count":0,)"
                                         R"("copied":0,"multiplier":"1"})");
  EXPECT_EQ(cells(2026), R"({"year":2026,"items":[]})");

  // A product beyond the decimal range stores nothing, not even the overwrite's removal.
  upsert(2027, "4000", 1, "79228162514264337593543950335");
  auto overflow =
      post("/api/v1/budgets/copy-from", R"({"source_year":2027,"target_year":2024,"multiplier":"2","overwrite":true})");
  EXPECT_EQ(overflow.status, 400);
  EXPECT_EQ(body_json(overflow).find("error")->as_string(),
            "the copied amount of account 4000 month 1 is beyond the decimal range");
  EXPECT_EQ(count("SELECT COUNT(*) FROM budgets WHERE fiscal_year = 2024"), 3);
}

TEST_F(BudgetsTest, VarianceSetsPostedLinesBesideTheBudgets) {
  add_accounts({{"1300", "Balance"}, {"4000", "ProfitLoss"}, {"8000", "ProfitLoss"}});
  ASSERT_EQ(book(2024, 3, "2024-03-05", {{"1300", "Debit", "100.00"}, {"8000", "Credit", "100.00"}}).status, 200);
  ASSERT_EQ(book(2024, 3, "2024-03-06", {{"8000", "Debit", "30.00"}, {"1300", "Credit", "30.00"}}).status, 200);
  ASSERT_EQ(book(2024, 4, "2024-04-01", {{"4000", "Debit", "40.00"}, {"1300", "Credit", "40.00"}}).status, 200);
  // Not counted: an unposted booking, one of period 0, one of another year, a line on an account
  // without a ledger row. A line in another currency counts with its base amount.
  for (auto [period, year] : {std::pair{5, 2024}, {6, 2024}, {3, 2023}}) {
    ASSERT_EQ(book(year, period, fmt::format("{}-0{}-01", year, period),
                   {{"4000", "Debit", "1000.00"}, {"1300", "Credit", "1000.00"}})
                  .status,
              200);
  }
  ASSERT_TRUE(pool().execute_batch(
      "UPDATE transactions SET is_posted = 0 WHERE period_number = 5;"
      "UPDATE transactions SET period_number = 0 WHERE period_number = 6;"
      "UPDATE transaction_lines SET base_amount = '44.00' WHERE account_id = '4000' AND amount = '40.00';"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) SELECT company_id, id, 9, '9999', '2024-03-05', 'x', '5', 'Debit' FROM transactions "
      "WHERE fiscal_year = 2024 AND period_number = 3;"));
  upsert(2024, "8000", 3, "50");
  // A cell of an account without a ledger row, as books written before cells were checked hold.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('default', 2024, '9999', 1, "
      "'10.0')"));

  auto variance = get("/api/v1/budgets/variance?year=2024");
  ASSERT_EQ(variance.status, 200);
  EXPECT_EQ(variance.body,
            fmt::format(R"({{"year":2024,"items":[)"
                        R"({{"account_id":"1300","description":"1300","months":[{}],)"
                        R"("budget_total":"0","actual_total":"30.00","variance_total":"-30.00"}},)"
                        R"({{"account_id":"4000","description":"4000","months":[{}],)"
                        R"("budget_total":"0","actual_total":"44.00","variance_total":"-44.00"}},)"
                        R"({{"account_id":"8000","description":"8000","months":[{}],)"
                        R"("budget_total":"50","actual_total":"70.00","variance_total":"-20.00"}},)"
                        R"({{"account_id":"9999","description":"","months":[{}],)"
                        R"("budget_total":"10.0","actual_total":"0","variance_total":"10.0"}}]}})",
                        months_json({{3, "0", "70.00", "-70.00"}, {4, "0", "-40.00", "40.00"}}),
                        months_json({{4, "0", "44.00", "-44.00"}}), months_json({{3, "50", "70.00", "-20.00"}}),
                        months_json({{1, "10.0", "0", "10.0"}})));

  auto filtered = body_json(get("/api/v1/budgets/variance?year=2024&account_id=8000"));
  ASSERT_EQ(filtered.find("items")->as_array().size(), 1u);
  EXPECT_EQ(filtered.find("items")->as_array()[0].find("account_id")->as_string(), "8000");
  EXPECT_EQ(get("/api/v1/budgets/variance?year=2024&account_id=").body, R"({"year":2024,"items":[]})");
  EXPECT_EQ(get("/api/v1/budgets/variance?year=2030").body, R"({"year":2030,"items":[]})");
  EXPECT_EQ(get("/api/v1/budgets/variance?year=2024&company_id=acme").body, R"({"year":2024,"items":[]})");
}

class BudgetAlertsTest : public BudgetsTest {
 protected:
  void SetUp() override {
    BudgetsTest::SetUp();
    add_accounts({{"1600", "Balance"}, {"4000", "ProfitLoss"}, {"4100", "ProfitLoss"}});
    upsert(2024, "4000", 1, "1000.00");
    upsert(2024, "4100", 2, "300");
    ASSERT_EQ(book(2024, 1, "2024-01-10", {{"4000", "Debit", "1000.00"}, {"1600", "Credit", "1000.00"}}).status, 200);
    ASSERT_EQ(book(2024, 2, "2024-02-10", {{"4100", "Debit", "360.00"}, {"1600", "Credit", "360.00"}}).status, 200);
    bookkeeper_ = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  }

  std::pair<std::string, std::string> bookkeeper_;
};

constexpr std::string_view kRow4000 =
    R"({"account_id":"4000","description":"4000","budget":"1000.00","actual":"1000.00","pct_used":"100"})";
constexpr std::string_view kRow4100 =
    R"({"account_id":"4100","description":"4100","budget":"300","actual":"360.00","pct_used":"120.0"})";

TEST_F(BudgetAlertsTest, PreviewListsTheAccountsAtTheirThresholdLargestFirst) {
  const std::string_view preview = R"({"year":2024,"through_month":3,"dry_run":true,"to":"a@example.test"})";
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", std::string(preview), bookkeeper_).body,
            fmt::format(R"({{"status":"preview","count":2,"items":[{},{}]}})", kRow4100, kRow4000));
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":1,"dry_run":true})").body,
            fmt::format(R"({{"status":"preview","count":1,"items":[{}]}})", kRow4000));

  set_setting("default", "budget_alert_threshold_pct", "110");
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", std::string(preview)).body,
            fmt::format(R"({{"status":"preview","count":1,"items":[{}]}})", kRow4100));
  set_setting("default", "budget_alert_threshold_pct", "abc");  // no decimal: 100
  EXPECT_EQ(body_json(post("/api/v1/budgets/send-alerts", std::string(preview))).find("count")->as_i64(), 2);

  // Without `through_month` the month of today (UTC) counts.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2024} / 1 / 31)));
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", R"({"year":2024,"dry_run":true})").body,
            fmt::format(R"({{"status":"preview","count":1,"items":[{}]}})", kRow4000));
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", R"({"year":2030,"dry_run":true})").body,
            R"({"status":"preview","count":0,"items":[]})");
}

TEST_F(BudgetAlertsTest, RecipientRulesAndFailuresOfTheMail) {
  // Nothing to alert: no recipient is needed and none is named.
  EXPECT_EQ(post("/api/v1/budgets/send-alerts", R"({"year":2030,"through_month":3})").body,
            R"({"status":"nothing_to_alert","count":0,"to":null,"items":[]})");

  for (std::string_view body : {R"({"year":2024,"through_month":3})", R"({"year":2024,"through_month":3,"to":""})"}) {
    SCOPED_TRACE(body);
    auto missing = post("/api/v1/budgets/send-alerts", std::string(body), bookkeeper_);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(error_key(missing), "error.notification_email_missing");
  }

  // Naming the recipient takes admin.settings: a bookkeeper may not mail the figures elsewhere.
  auto named =
      post("/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":3,"to":"a@example.test"})", bookkeeper_);
  EXPECT_EQ(named.status, 400);
  EXPECT_EQ(error_key(named), "error.permission_denied");

  // A mail that cannot go out for want of a mail server is refused with that reason.
  set_setting("default", "notification_email", "boekhouder@example.test");
  mendavor::testing::LogCapture log;
  auto unsent = post("/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":3})", bookkeeper_);
  EXPECT_EQ(unsent.status, 409);
  EXPECT_EQ(unsent.body,
            R"x({"error":"Email not configured (smtp_host is empty)","error_key":"error.email.not_configured",)x"
            R"x("error_params":{}})x");
  EXPECT_TRUE(log.contains(log::Level::warn, "mail not sent: Email not configured (smtp_host is empty)"));
}

}  // namespace
}  // namespace mendavor::api::testing
