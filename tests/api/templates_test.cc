// The booking template routes: save and the stored lines text, the lists and lookups, refusals
// of bad bodies with nothing stored, and the two runs (catch-up of recurring templates with the
// clock pinned, one template now) with the checks every booking gets.
#include <gtest/gtest.h>

#include <map>

#include "core/clock.h"
#include "fiscal_fixture.h"
#include "support/log_capture.h"
#include "templates/recurring.h"

namespace mendavor::api::testing {
namespace {

using namespace std::chrono;

constexpr std::string_view kLine4100 =
    R"({"account_id":"4100","description":"","amount":"1500.00","debit_credit":"Debit","relation_id":null})";
constexpr std::string_view kLine1100 =
    R"({"account_id":"1100","description":"","amount":"1500.00","debit_credit":"Credit","relation_id":null})";

// Two lines of `amount` on 4100 (side `debit`) against 1100 (Credit).
std::string balanced_lines(std::string_view amount = "10.00", std::string_view debit = "Debit") {
  return fmt::format(R"([{{"account_id":"4100","description":"huur","amount":"{}","debit_credit":"{}"}},)"
                     R"({{"account_id":"1100","description":"bank","amount":"{}","debit_credit":"Credit",)"
                     R"("relation_id":"R1"}}])",
                     amount, debit, amount);
}

void pin_today(int y, unsigned m, unsigned d) {
  clock::set_for_testing(clock::TimePoint(sys_days(year{y} / month{m} / day{d}) + hours{23}));
}

class TemplatesTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"4100", "ProfitLoss"}, {"1100", "Balance"}});
    add_accounts({{"4100", "ProfitLoss"}, {"1100", "Balance"}}, "acme");
    add_accounts({{"4100", "ProfitLoss"}, {"1100", "Balance"}}, "beta");
    // The journals and relations the templates name.
    for (std::string_view company : {"default", "acme", "beta"}) {
      ASSERT_TRUE(
          pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES (?1, "
                         "'MEMO', 'Memoriaal', "
                         "'Memorial'), (?1, 'M', 'Memo', 'Memorial')",
                         {company}));
      ASSERT_TRUE(pool().execute(
          "INSERT INTO relations (company_id, id, name) VALUES (?1, 'R1', 'Verhuurder'), (?1, 'R2', 'Leverancier')",
          {company}));
    }
  }

  http::Response post(std::string_view path, std::string body) {
    return call_json("POST", path, {admin_}, std::move(body));
  }
  http::Response get(std::string_view target) { return call("GET", target, {admin_}); }

  // Saves a template with `extra` members (a leading comma each) and answers its id.
  std::string save(std::string_view extra, std::string_view lines, std::string_view company = "default") {
    auto saved = post(
        "/api/v1/templates",
        fmt::format(R"({{"company_id":"{}","name":"Huur","journal_id":"MEMO","lines":{}{}}})", company, lines, extra));
    EXPECT_EQ(saved.status, 200) << saved.body;
    const json::Value body = body_json(saved);
    const json::Value* id = body.is_object() ? body.find("id") : nullptr;
    return id && id->is_string() ? id->as_string() : "";
  }

  std::string recurring(std::string_view interval, std::optional<int> day, std::string_view next,
                        std::string_view lines_json, std::string_view company = "default") {
    return save(
        fmt::format(R"(,"is_recurring":true,"recurrence_interval":"{}","recurring_day":{},"next_run_date":"{}")",
                    interval, day ? std::to_string(*day) : "null", next),
        lines_json, company);
  }

  // A template whose stored lines were written before a save checked them (or by other means than
  // the save): `lines` go straight into the row of `id`.
  std::string with_stored_lines(const std::string& id, std::string_view lines) {
    EXPECT_TRUE(pool().execute("UPDATE booking_templates SET lines = ?1 WHERE id = ?2", {lines, id}));
    return id;
  }

  std::string column(std::string_view id, std::string_view name) {
    auto row =
        pool().fetch_one(fmt::format("SELECT CAST({} AS TEXT) AS v FROM booking_templates WHERE id = ?1", name), {id});
    EXPECT_TRUE(row);
    return row ? row->lenient_text("v").value_or("NULL") : "";
  }

  // The bookings of company `default` as "id date year/period description", in id order.
  std::vector<std::string> bookings(std::string_view company = "default") {
    std::vector<std::string> out;
    auto rows = pool().fetch_all(
        "SELECT id, date, fiscal_year, period_number, description FROM transactions WHERE company_id = ?1 ORDER BY id",
        {company});
    EXPECT_TRUE(rows);
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      out.push_back(fmt::format("{} {} {}/{} {}", *row.lenient_int64("id"), *row.lenient_text("date"),
                                *row.lenient_int64("fiscal_year"), *row.lenient_int64("period_number"),
                                *row.lenient_text("description")));
    }
    return out;
  }
};

TEST_F(TemplatesTest, SaveStoresTheCompactLinesTextAndTheListAnswersEveryColumn) {
  auto saved = post("/api/v1/templates",
                    R"({"company_id":"default","name":"Huur","journal_id":"M","lines":[{"account_id":"4100",)"
                    R"("description":"","amount":"1500.00","debit_credit":"Debit","x":1},{"account_id":"1100",)"
                    R"("description":"","amount":"1500.00","debit_credit":"Credit"}],"last_run_date":"2024-01-01"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string id = body_json(saved).find("id")->as_string();
  EXPECT_EQ(saved.body, R"({"status":"created","id":")" + id + R"("})");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
  EXPECT_EQ(column(id, "lines"), fmt::format("[{},{}]", kLine4100, kLine1100));
  EXPECT_EQ(column(id, "is_recurring"), "0");
  EXPECT_EQ(column(id, "recurring_day"), "NULL");

  save(R"(,"id":"","description":"d","relation_id":"R1","match_iban":"NL01","is_recurring":true,)"
       R"("recurrence_interval":"weekly","recurring_day":31,"next_run_date":"2024-03-01")",
       "[]");
  ASSERT_TRUE(pool().execute("UPDATE booking_templates SET name = 'abc', lines = 'kapot' WHERE id = ''"));
  EXPECT_EQ(get("/api/v1/templates").body,
            R"({"items":[{"id":")" + id + R"(","name":"Huur","description":null,"journal_id":"M","lines":[)" +
                std::string(kLine4100) + "," + std::string(kLine1100) +
                R"(],"last_used":null,"relation_id":null,"match_iban":null,"match_name_contains":null,)"
                R"("is_recurring":false,"recurrence_interval":null,"recurring_day":null,"next_run_date":null,)"
                R"("last_run_date":null},{"id":"","name":"abc","description":"d","journal_id":"MEMO","lines":null,)"
                R"("last_used":null,"relation_id":"R1","match_iban":"NL01","match_name_contains":null,)"
                R"("is_recurring":true,"recurrence_interval":"weekly","recurring_day":31,)"
                R"("next_run_date":"2024-03-01","last_run_date":null}]})");
  EXPECT_EQ(get("/api/v1/templates?company_id=acme").body, R"({"items":[]})");
}

TEST_F(TemplatesTest, BadBodiesAreRefusedAndStoreNothing) {
  struct Case {
    std::string_view body;
    int status;
    std::string_view text;  // part of the plain-text or JSON answer
  };
  const std::string_view line = R"({"account_id":"4100","description":"","debit_credit":"Debit")";
  const Case cases[] = {
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[{"account_id":"4100","description":"",)"
       R"("amount":1500.00,"debit_credit":"Debit"}]})",
       422, "lines[0].amount"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"is_recurring":1})", 422, "is_recurring"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"recurring_day":15.0})", 422, "recurring_day"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"recurring_day":2147483648})", 422,
       "recurring_day"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"name":"n"})", 422, "duplicate field `name`"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":null})", 422, "lines"},
      {R"({"company_id":"default","name":"n","Journal_id":"M","lines":[]})", 422, "missing field `journal_id`"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[{"account_id":"4100","debit_credit":"Debit"}]})",
       422, "missing field `description`"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"next_run_date":"15-01-2024"})", 400,
       "invalid next_run_date '15-01-2024'"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"next_run_date":"2024-1-5"})", 400,
       "invalid next_run_date"},
      {R"({"company_id":"default","name":"n","journal_id":"M","lines":[],"next_run_date":"2023-02-29"})", 400,
       "invalid next_run_date"},
      {R"({"company_id":"default",)", 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = post("/api/v1/templates", std::string(c.body));
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.text), std::string::npos) << answer.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_templates"), 0);
  // The same line with its amount as a string, or without one (booked as 0), is fine.
  const std::string credit = R"({"account_id":"1100","description":"","debit_credit":"Credit","amount":"1500.00"})";
  save("", fmt::format("[{},{},{}]", std::string(line) + R"(,"amount":"1500.00"})", std::string(line) + "}", credit));
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_templates"), 1);
}

TEST_F(TemplatesTest, FetchDeleteAndSaveStayInsideTheCompany) {
  const std::string mine = save(R"(,"id":"t-acme")", "[]", "acme");
  EXPECT_EQ(get("/api/v1/templates/get?id=t-acme&company_id=acme").body,
            R"({"id":"t-acme","name":"Huur","description":null,"journal_id":"MEMO","lines":[]})");

  auto missing = get("/api/v1/templates/get?id=nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(body_json(missing).find("error")->as_string(), "Template 'nope' not found");
  EXPECT_EQ(get("/api/v1/templates/get?id=t-acme").status, 404);
  EXPECT_EQ(get("/api/v1/templates/get").status, 404);

  auto not_deleted = call("DELETE", "/api/v1/templates/delete?id=nope", {admin_});
  EXPECT_EQ(not_deleted.status, 404);
  EXPECT_EQ(body_json(not_deleted).find("error")->as_string(), "BookingTemplate 'nope' not found");
  EXPECT_EQ(call("DELETE", "/api/v1/templates/delete?id=t-acme", {admin_}).status, 404);

  // Ids are unique across companies: another company's id is never taken over.
  auto taken =
      post("/api/v1/templates", R"({"company_id":"default","id":"t-acme","name":"X","journal_id":"M","lines":[]})");
  EXPECT_EQ(taken.status, 409) << taken.body;
  EXPECT_EQ(column(mine, "company_id"), "acme");
  EXPECT_EQ(column(mine, "name"), "Huur");

  // Nor is the company's own: a create never replaces a template (and its run dates) behind a "created".
  ASSERT_TRUE(pool().execute("UPDATE booking_templates SET last_run_date = '2024-01-01', last_used = 'x'"));
  auto again =
      post("/api/v1/templates", R"({"company_id":"acme","id":"t-acme","name":"Nieuw","journal_id":"MEMO","lines":[]})");
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(body_json(again).find("error")->as_string(), "BookingTemplate 't-acme' already exists");
  EXPECT_EQ(column(mine, "name"), "Huur");
  EXPECT_EQ(column(mine, "last_run_date"), "2024-01-01");
  EXPECT_EQ(column(mine, "last_used"), "x");

  auto deleted = call("DELETE", "/api/v1/templates/delete?id=t-acme&company_id=acme", {admin_});
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  EXPECT_EQ(call("DELETE", "/api/v1/templates/delete?id=t-acme&company_id=acme", {admin_}).status, 404);
}

TEST_F(TemplatesTest, LookupsByRelationAndByBankLine) {
  for (int i = 0; i < 6; ++i) save(fmt::format(R"(,"id":"r{}","relation_id":"R1")", i), "[]");
  save(R"(,"id":"by-iban","match_iban":"NL91ABNA0417164300","relation_id":"R2")", "[]");
  save(R"(,"id":"by-name","match_name_contains":"éclair")", "[]");
  save(R"(,"id":"by-space","match_name_contains":" ")", "[]", "acme");

  EXPECT_EQ(body_json(get("/api/v1/templates/for-relation?relation_id=R1")).find("items")->as_array().size(), 5u);
  EXPECT_EQ(get("/api/v1/templates/for-relation").body, R"({"items":[]})");

  EXPECT_EQ(get("/api/v1/templates/for-match?iban=NL91ABNA0417164300&name=BAKKERIJ%20%C3%89CLAIR").body,
            R"({"match":"iban","template":{"id":"by-iban","name":"Huur","journal_id":"MEMO","lines":[],)"
            R"("relation_id":"R2"}})");
  EXPECT_EQ(get("/api/v1/templates/for-match?iban=nl91abna0417164300&name=BAKKERIJ%20%C3%89CLAIR%20BV").body,
            R"({"match":"name","template":{"id":"by-name","name":"Huur","journal_id":"MEMO","lines":[],)"
            R"("relation_id":null}})");
  EXPECT_EQ(get("/api/v1/templates/for-match?iban=NL91%20ABNA0417164300").body, R"({"match":null,"template":null})");
  EXPECT_EQ(get("/api/v1/templates/for-match?name=clair").body, R"({"match":null,"template":null})");
  EXPECT_EQ(get("/api/v1/templates/for-match?company_id=acme&name=a%20b").body.substr(0, 13), R"({"match":"nam)");
}

TEST_F(TemplatesTest, RecurringRunsCatchUpEveryMissedOccurrence) {
  struct Case {
    std::string_view interval;
    std::optional<int> day;
    std::string_view next;
    int y;
    unsigned m, d;                        // today
    std::vector<std::string_view> dates;  // booked, as "date year/period"
    std::string_view new_next;
  };
  const Case cases[] = {
      {"monthly",
       15,
       "2024-01-15",
       2024,
       4,
       10,
       {"2024-01-15 2024/1", "2024-02-15 2024/2", "2024-03-15 2024/3"},
       "2024-04-15"},
      {"weekly",
       1,
       "2024-03-01",
       2024,
       3,
       22,
       {"2024-03-01 2024/3", "2024-03-08 2024/3", "2024-03-15 2024/3", "2024-03-22 2024/3"},
       "2024-03-29"},
      {"monthly",
       31,
       "2024-01-31",
       2024,
       4,
       30,
       {"2024-01-31 2024/1", "2024-02-29 2024/2", "2024-03-31 2024/3", "2024-04-30 2024/4"},
       "2024-05-31"},
      {"maandelijks", std::nullopt, "2024-01-31", 2024, 3, 1, {"2024-01-31 2024/1", "2024-02-29 2024/2"}, "2024-03-29"},
      {"yearly", std::nullopt, "2024-02-29", 2025, 3, 1, {"2024-02-29 2024/2", "2025-02-28 2025/2"}, "2026-02-28"},
      {"quarterly", 2147483647, "2024-11-30", 2025, 1, 1, {"2024-11-30 2024/11"}, "2025-02-28"},
      {"monthly", -2147483647 - 1, "2024-12-05", 2024, 12, 5, {"2024-12-05 2024/12"}, "2025-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} from {}", c.interval, c.day.value_or(0), c.next));
    ASSERT_TRUE(pool().execute("DELETE FROM booking_templates"));
    // The run follows what the row holds, also an interval or a day a save no longer takes.
    const std::string id = recurring("monthly", std::nullopt, c.next, balanced_lines());
    const std::optional<std::int64_t> day = c.day ? std::optional<std::int64_t>(*c.day) : std::nullopt;
    ASSERT_TRUE(
        pool().execute("UPDATE booking_templates SET recurrence_interval = ?1, recurring_day = ?2 WHERE id = ?3",
                       {c.interval, day, id}));
    const std::size_t before = bookings().size();
    pin_today(c.y, c.m, c.d);
    auto run = post("/api/v1/templates/run-recurring", "{}");
    ASSERT_EQ(run.status, 200) << run.body;
    const std::vector<std::string> made = bookings();
    ASSERT_EQ(made.size(), before + c.dates.size());
    std::string ids;
    for (std::size_t i = 0; i < c.dates.size(); ++i) {
      const std::string& booking = made[before + i];
      ids += (i ? "," : "") + booking.substr(0, booking.find(' '));
      EXPECT_EQ(booking.substr(booking.find(' ') + 1), fmt::format("{} Vaste boeking — {}", c.dates[i], id));
    }
    EXPECT_EQ(run.body, fmt::format(R"({{"status":"ok","count":1,"items":[{{"template_id":"{}",)"
                                    R"("created_transaction_ids":[{}],"next_run_date":"{}","status":"booked"}}]}})",
                                    id, ids, c.new_next));
    EXPECT_EQ(column(id, "last_run_date"), fmt::format("{:04}-{:02}-{:02}", c.y, c.m, c.d));
    EXPECT_EQ(post("/api/v1/templates/run-recurring", R"({"company_id":"default"})").body,
              R"({"status":"ok","count":0,"items":[]})");
  }
  // The lines are booked as given, relation included.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE relation_id = 'R1' AND amount = '10.00'"),
            count("SELECT COUNT(*) FROM transactions WHERE description LIKE 'Vaste boeking%'"));
}

// A template that cannot be booked is reported with the error it would have been answered with on
// its own, books nothing (not even the occurrences before the failing one) and stays due.
TEST_F(TemplatesTest, AFailingTemplateIsReportedBlockedAndKeepsItsDates) {
  pin_today(2024, 4, 10);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2024, 2, 'Periode 2', '2024-02-01', '2024-02-29', 'Closed')"));
  struct Case {
    std::string lines;
    std::string_view error;  // the start of the item's `error`
    std::string_view key;
  };
  const std::string unbalanced = R"([{"account_id":"4100","description":"","amount":"5","debit_credit":"Debit"}])";
  const Case cases[] = {
      {balanced_lines("10.00", "debit"), "invalid debit_credit 'debit' in template ", "error.validation"},
      {balanced_lines("tien"), "invalid amount in template ", "error.validation"},
      {unbalanced, "Transaction not balanced: debit 5 != credit 0", "error.not_balanced"},
      {"[]", "Transaction must have at least one line", "error.validation"},
      {balanced_lines(), "Period 2 of year 2024 is closed", "error.period_closed"},
      // The stored text is no JSON: the storage text stays in the log.
      {"kapot", "Internal storage error — see server logs", "error.storage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ASSERT_TRUE(pool().execute("DELETE FROM booking_templates"));
    const std::string id = with_stored_lines(recurring("monthly", 15, "2024-01-15", balanced_lines()), c.lines);
    auto run = post("/api/v1/templates/run-recurring", "{}");
    ASSERT_EQ(run.status, 200) << run.body;
    const json::Value body = body_json(run);
    ASSERT_EQ(body.find("count")->as_i64(), 1) << run.body;
    const json::Value& item = body.find("items")->as_array().at(0);
    EXPECT_EQ(item.find("template_id")->as_string(), id);
    EXPECT_EQ(item.find("status")->as_string(), "blocked");
    EXPECT_EQ(json::to_string(*item.find("created_transaction_ids")), "[]");
    EXPECT_EQ(item.find("next_run_date")->as_string(), "2024-01-15");
    EXPECT_TRUE(item.find("error")->as_string().starts_with(c.error)) << run.body;
    EXPECT_EQ(item.find("error_key")->as_string(), c.key);
    // Neither January (booked before the failure) nor any date change stays.
    EXPECT_EQ(bookings().size(), 0u);
    EXPECT_EQ(column(id, "next_run_date"), "2024-01-15");
    EXPECT_EQ(column(id, "last_run_date"), "NULL");
  }
}

// One template due in a closed period no longer holds up the company's other recurring bookings:
// the others are booked, it is reported with the period and stays due until the period opens.
TEST_F(TemplatesTest, ATemplateInAClosedPeriodIsBlockedWhileTheOthersAreBooked) {
  pin_today(2026, 9, 10);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2026, 8, 'Periode 8', '2026-08-01', '2026-08-31', 'Closed')"));
  const std::string closed = recurring("monthly", 20, "2026-08-20", balanced_lines());
  const std::string weekly = recurring("weekly", std::nullopt, "2026-09-07", balanced_lines());
  const std::string monthly = recurring("monthly", 1, "2026-09-01", balanced_lines("25.00"));

  auto first = post("/api/v1/templates/run-recurring", "{}");
  ASSERT_EQ(first.status, 200) << first.body;
  const json::Value body = body_json(first);
  EXPECT_EQ(body.find("count")->as_i64(), 3);
  std::map<std::string, std::string> results;
  for (const json::Value& item : body.find("items")->as_array()) {
    std::string result = item.find("status")->as_string() + " " +
                         json::to_string(*item.find("created_transaction_ids")) + " " +
                         item.find("next_run_date")->as_string();
    if (const json::Value* error = item.find("error")) {
      result += " " + error->as_string() + " " + item.find("error_key")->as_string() + " " +
                json::to_string(*item.find("error_params"));
    }
    results[item.find("template_id")->as_string()] = result;
  }
  EXPECT_EQ(results[closed],
            R"(blocked [] 2026-08-20 Period 8 of year 2026 is closed error.period_closed {"year":2026,"period":8})");
  EXPECT_TRUE(results[weekly].starts_with("booked [")) << results[weekly];
  EXPECT_TRUE(results[weekly].ends_with("] 2026-09-14")) << results[weekly];
  EXPECT_TRUE(results[monthly].starts_with("booked [")) << results[monthly];
  EXPECT_TRUE(results[monthly].ends_with("] 2026-10-01")) << results[monthly];
  EXPECT_EQ(bookings().size(), 2u);

  // Still due at the next run, and alone; booked once the period is open again.
  auto second = body_json(post("/api/v1/templates/run-recurring", "{}"));
  EXPECT_EQ(second.find("count")->as_i64(), 1);
  EXPECT_EQ(second.find("items")->as_array().at(0).find("status")->as_string(), "blocked");
  ASSERT_TRUE(pool().execute("UPDATE fiscal_periods SET status = 'Open'"));
  auto third = body_json(post("/api/v1/templates/run-recurring", "{}"));
  EXPECT_EQ(third.find("items")->as_array().at(0).find("status")->as_string(), "booked");
  EXPECT_EQ(column(closed, "next_run_date"), "2026-09-20");
  EXPECT_EQ(bookings().size(), 3u);
}

TEST_F(TemplatesTest, RunOneBooksTodayAndLeavesTheTemplateAlone) {
  pin_today(2024, 5, 20);
  const std::string id = save(R"(,"next_run_date":"2030-01-01")", balanced_lines());
  auto run = post("/api/v1/templates/run-one", fmt::format(R"({{"id":"{}"}})", id));
  ASSERT_EQ(run.status, 200) << run.body;
  EXPECT_EQ(run.body, R"({"status":"created","transaction_id":1})");
  EXPECT_EQ(bookings(), std::vector<std::string>{"1 2024-05-20 2024/5 Vaste boeking — " + id});
  EXPECT_EQ(column(id, "next_run_date"), "2030-01-01");
  EXPECT_EQ(column(id, "last_run_date"), "NULL");

  auto other = post("/api/v1/templates/run-one", fmt::format(R"({{"company_id":"acme","id":"{}"}})", id));
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(body_json(other).find("error")->as_string(), "BookingTemplate '" + id + "' not found");
  EXPECT_EQ(post("/api/v1/templates/run-one", "{}").status, 422);

  const std::string lower = with_stored_lines(save("", balanced_lines()), balanced_lines("1", "debit"));
  auto refused = post("/api/v1/templates/run-one", fmt::format(R"({{"id":"{}"}})", lower));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "invalid debit_credit 'debit' in template " + lower);
  EXPECT_EQ(bookings().size(), 1u);
}

// The hourly pass does what the route does for every company: a blocked template is logged and
// waits, the company's other templates and the other companies are booked.
TEST_F(TemplatesTest, ThePassBooksPastABlockedTemplateAndLogsIt) {
  pin_today(2024, 4, 10);
  const std::string bad =
      with_stored_lines(recurring("monthly", 15, "2024-03-15", balanced_lines(), "acme"), balanced_lines("1", "debit"));
  const std::string beside = recurring("monthly", 1, "2024-04-01", balanced_lines(), "acme");
  const std::string good = recurring("weekly", std::nullopt, "2024-04-10", balanced_lines());
  recurring("weekly", std::nullopt, "2024-05-01", balanced_lines(), "beta");  // not due: no line
  mendavor::testing::LogCapture log;
  templates::run_recurring_bookings(secrets::SecretsContext{.pool = state_.pool});
  EXPECT_TRUE(log.contains(log::Level::warn, "Recurring sweep: template " + bad +
                                                 " of company acme blocked: Validation error: "
                                                 "invalid debit_credit 'debit' in template " +
                                                 bad));
  EXPECT_TRUE(log.contains(log::Level::info, "Recurring sweep: 2 template(s) processed for company acme"));
  EXPECT_TRUE(log.contains(log::Level::info, "Recurring sweep: 1 template(s) processed for company default"));
  EXPECT_FALSE(log.contains(log::Level::info, "company beta"));
  EXPECT_EQ(column(bad, "next_run_date"), "2024-03-15");
  EXPECT_EQ(column(beside, "next_run_date"), "2024-05-01");
  EXPECT_EQ(column(good, "next_run_date"), "2024-04-17");
  EXPECT_EQ(bookings().size(), 1u);
  EXPECT_EQ(bookings("acme").size(), 1u);
}

}  // namespace
}  // namespace mendavor::api::testing
