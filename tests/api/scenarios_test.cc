// What-if scenario companies under /api/v1/scenarios: the answers to the copy of a company with
// every table of its books, the refusals that leave nothing behind, the list, the comparison of the
// totals and the deletion. The rows a copy and a deletion write and remove are tested on
// companies/scenario_store.h in tests/companies/.
#include <gtest/gtest.h>

#include <tuple>

#include <fmt/format.h>

#include "api_fixture.h"
#include "companies/scenario_books.h"
#include "storage/scenario_tables.h"

namespace mendavor::api::testing {
namespace {

using namespace std::chrono;

using companies::testing::kScenario;

class ScenariosTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
    // The name the start-up seeds company `default` with.
    run("UPDATE companies SET name = 'Mijn Administratie' WHERE id = 'default';");
    pin_clock(0s);
  }

  // 14:07:09 UTC on 5 March 2026, plus `later`.
  void pin_clock(seconds later) {
    clock::set_for_testing(clock::TimePoint(sys_days{2026y / March / 5} + 14h + 7min + 9s + later));
  }

  void run(std::string_view sql) { ASSERT_TRUE(pool().execute_batch(sql)) << sql; }

  void fill_the_books() { companies::testing::fill_the_books(pool()); }

  http::Response create(std::string body) { return call_json("POST", "/api/v1/scenarios", {admin_}, std::move(body)); }

  // Every row of every table, once the audit rows of earlier calls are written, to tell that a
  // refused call changed nothing.
  std::int64_t all_rows() {
    flush_audit();
    return companies::testing::all_rows(pool());
  }
  std::vector<std::string> tables_holding(std::string_view company) {
    return companies::testing::tables_holding(pool(), company);
  }

  void flush_audit() {
    if (state_.audit_writer) state_.audit_writer->flush();
  }

  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

std::string error_params(const http::Response& response) {
  auto body = json::parse(response.body);
  const json::Value* params = body && body->is_object() ? body->find("error_params") : nullptr;
  return params ? json::to_string(*params) : response.body;
}

// ---------------------------------------------------------------- creation

TEST_F(ScenariosTest, CopiesEveryTableOfTheBooksIntoANewScenarioCompany) {
  fill_the_books();
  auto created = create(R"({"label":"  Investering 2027 "})");
  ASSERT_EQ(created.status, 200) << created.body;
  auto body = body_json(created);
  EXPECT_EQ(json::to_string(*body.find("status")), R"("created")");
  EXPECT_EQ(body.find("scenario_id")->as_string(), kScenario);
  EXPECT_EQ(body.find("name")->as_string(), "Mijn Administratie — Investering 2027");
  EXPECT_EQ(body.find("parent_company_id")->as_string(), "default");
  EXPECT_EQ(body.find("label")->as_string(), "Investering 2027");
  const json::Value* copied = body.find("rows_copied");
  ASSERT_TRUE(copied && copied->is_object());
  EXPECT_EQ(copied->as_object().size(), 15u);

  // Each table counted as the parent's rows.
  for (std::string_view table : storage::SCENARIO_TABLES) {
    SCOPED_TRACE(table);
    const std::int64_t parent_rows =
        count(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE company_id = 'default'", table));
    EXPECT_GT(parent_rows, 0);
    ASSERT_NE(copied->find(table), nullptr);
    EXPECT_EQ(copied->find(table)->as_i64(), parent_rows);
  }
  // The caller is recorded as the scenario's maker.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = ?1 AND scenario_created_by = ?2", {kScenario, admin_id_}),
            1);

  // The scenario numbers on from the parent's counter, and the parent keeps its own.
  auto booked = call_json(
      "POST", fmt::format("/api/v1/journals/book?company_id={}&force=true", kScenario), {admin_},
      fmt::format(R"({{"company_id":"{}","id":0,"journal_id":"MEMO","description":"Lening","period_number":3,)"
                  R"("fiscal_year":2026,"date":"2026-03-05","lines":[)"
                  R"({{"line_nr":1,"account_id":"1100","effective_date":"2026-03-05","description":"d",)"
                  R"("amount":"10.00","debit_credit":"Debit"}},)"
                  R"({{"line_nr":2,"account_id":"1600","effective_date":"2026-03-05","description":"c",)"
                  R"("amount":"10.00","debit_credit":"Credit"}}]}})",
                  kScenario));
  ASSERT_EQ(booked.status, 200) << booked.body;
  EXPECT_EQ(body_json(booked).find("id")->as_i64(), 42);
  EXPECT_EQ(count("SELECT value FROM sequences WHERE company_id = 'default' AND name = 'transaction_id'"), 41);
}

TEST_F(ScenariosTest, TheNoteIsStoredAsSentAndTheArrayFormNamesTheParent) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"({"label":"Plan","note":"  met ruimte "})", "  met ruimte "},
      {R"({"label":"Plan","note":""})", ""},
      {R"(["default","Plan",null])", std::nullopt},
      {R"({"label":"Plan","company_id":"  ","extra":1})", std::nullopt},
  };
  int second = 0;
  for (const auto& [request, note] : cases) {
    SCOPED_TRACE(request);
    pin_clock(seconds(++second));
    auto created = create(std::string(request));
    ASSERT_EQ(created.status, 200) << created.body;
    auto id = body_json(created).find("scenario_id")->as_string();
    auto row = pool().fetch_one("SELECT parent_company_id, scenario_note FROM companies WHERE id = ?1", {id});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->lenient_text("parent_company_id"), "default");
    EXPECT_EQ(row->lenient_text("scenario_note"), note);
  }
}

TEST_F(ScenariosTest, RefusedCreationsLeaveNothingBehind) {
  fill_the_books();
  ASSERT_EQ(create(R"({"label":"Eerste"})").status, 200);
  flush_audit();
  const std::int64_t before = all_rows();
  const std::int64_t audit_before = count("SELECT COUNT(*) FROM audit_log");

  struct Case {
    std::string_view body;
    int status;
    std::string_view key;  // error_key, or the start of a plain-text refusal
  };
  const std::string again_label = R"({"label":"Tweede"})";
  const std::string as_parent = fmt::format(R"({{"company_id":"{}","label":"Nog een"}})", kScenario);
  const Case cases[] = {
      {R"({"label":"   "})", 400, "error.scenario.empty_label"},
      {as_parent, 400, "error.scenario.parent_is_scenario"},
      {R"(["default","Plan"])", 422,
       "Failed to deserialize the JSON body into the target type: invalid length 2, "
       "expected struct CreateScenarioBody with 3 elements"},
      {R"(["default","Plan",null,"x"])", 400, "Failed to parse the request body as JSON: trailing characters"},
      {R"({"company_id":"default"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field "
       "`label`"},
      {R"({"company_id":"nope","label":"Plan"})", 404, "error.not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = create(std::string(c.body));
    EXPECT_EQ(refused.status, c.status) << refused.body;
    EXPECT_TRUE(error_key(refused).starts_with(c.key)) << refused.body;
    EXPECT_EQ(all_rows(), before);
  }
  flush_audit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audit_before);

  // The same parent in the same second: the second scenario gets its own id, not a refusal.
  auto second = create(again_label);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(body_json(second).find("scenario_id")->as_string(), std::string(kScenario) + "_2");
}

// A company holds at most 20 scenarios, those still being made included; and each creation is a
// costly operation of its caller, refused with 429 past 20 in five minutes, refused ones included.
TEST_F(ScenariosTest, TheScenarioCapAndTheCallersOperationLimit) {
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
      "INSERT INTO companies (id, name, parent_company_id, is_scenario) "
      "SELECT 'default__scn_' || i, 'S' || i, 'default', 1 FROM n;"
      "INSERT INTO companies (id, name, parent_company_id, is_scenario, unfinished) "
      "VALUES ('default__scn_made', 'S', 'default', 1, 'scenario_copy');");
  auto capped = create(R"({"label":"Plan"})");
  EXPECT_EQ(capped.status, 409) << capped.body;
  EXPECT_EQ(error_key(capped), "error.scenario.limit_reached") << capped.body;
  EXPECT_EQ(error_params(capped), R"({"most":"20"})");
  run("DELETE FROM companies WHERE id = 'default__scn_1';");
  ASSERT_EQ(create(R"({"label":"Plan"})").status, 200);

  int answered = 2;
  http::Response refused;
  do {
    refused = create(R"({"label":"   "})");
    ++answered;
  } while (refused.status == 400 && answered < 40);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(answered, 21);
  EXPECT_NE(refused.body.find("error.scenario.rate_limited"), std::string::npos) << refused.body;
}

// A company that bulk work is still making is in no list and found by no route, until it is
// complete.
TEST_F(ScenariosTest, AnUnfinishedCompanyIsFoundByNothingUntilItIsComplete) {
  run("INSERT INTO companies (id, name, parent_company_id, is_scenario, unfinished) "
      "VALUES ('default__scn_made', 'Half', 'default', 1, 'scenario_copy');");
  auto look = [&] {
    return std::tuple(call("GET", "/api/v1/companies", {admin_}).body,
                      call("GET", "/api/v1/scenarios?parent_company_id=default", {admin_}).body,
                      call("GET", "/api/v1/transactions?company_id=default__scn_made", {admin_}).status);
  };
  const auto [listed, scenarios, books] = look();
  EXPECT_FALSE(listed.contains("default__scn_made")) << listed;
  EXPECT_FALSE(scenarios.contains("default__scn_made")) << scenarios;
  EXPECT_EQ(books, 404);

  run("UPDATE companies SET unfinished = NULL WHERE id = 'default__scn_made';");
  const auto [listed_after, scenarios_after, books_after] = look();
  EXPECT_TRUE(listed_after.contains("default__scn_made")) << listed_after;
  EXPECT_TRUE(scenarios_after.contains("default__scn_made")) << scenarios_after;
  EXPECT_EQ(books_after, 200);
}

TEST_F(ScenariosTest, AFailingTableCopyRollsBackTheCompanyAndEveryCopiedRow) {
  fill_the_books();
  run("CREATE TRIGGER test_refuse_copy BEFORE INSERT ON transaction_lines WHEN NEW.company_id <> 'default' "
      "BEGIN SELECT RAISE(ABORT, 'no room | for this & that'); END;");
  auto refused = create(R"({"label":"Plan"})");
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.scenario.copy_failed");
  EXPECT_TRUE(error_params(refused).starts_with(R"({"table":"transaction_lines","detail":")")) << refused.body;
  EXPECT_TRUE(error_params(refused).contains("no room ; for this + that")) << refused.body;
}

// ---------------------------------------------------------------- list

TEST_F(ScenariosTest, ListsTheParentsScenariosNewestFirstWithTheCreatorsName) {
  ASSERT_EQ(create(R"({"label":"Oud","note":"n"})").status, 200);
  pin_clock(60s);
  ASSERT_EQ(create(R"({"label":"Nieuw"})").status, 200);
  run("INSERT INTO companies (id, name, parent_company_id, is_scenario, scenario_created_at, scenario_created_by) "
      "VALUES ('default__gone', 'Weg', 'default', 1, '2026-03-05T15:00:00+00:00', 'user-gone'), "
      "('default__undated', 'Zonder', 'default', 1, NULL, NULL), "
      "('acme__scn_1', 'Elders', 'acme', 1, '2026-03-05T16:00:00+00:00', NULL);");

  auto listed = call("GET", "/api/v1/scenarios", {admin_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(listed.body,
            fmt::format(
                R"([{{"id":"default__gone","name":"Weg","parent_company_id":"default","label":null,"note":null,)"
                R"("created_at":"2026-03-05T15:00:00+00:00","created_by":"user-gone","created_by_name":"user-gone"}},)"
                R"({{"id":"default__scn_20260305_140809","name":"Mijn Administratie — Nieuw",)"
                R"("parent_company_id":"default","label":"Nieuw","note":null,"created_at":"2026-03-05T14:08:09+00:00",)"
                R"("created_by":"{0}","created_by_name":"admin"}},)"
                R"({{"id":"{1}","name":"Mijn Administratie — Oud","parent_company_id":"default","label":"Oud",)"
                R"("note":"n","created_at":"2026-03-05T14:07:09+00:00","created_by":"{0}","created_by_name":"admin"}},)"
                R"({{"id":"default__undated","name":"Zonder","parent_company_id":"default","label":null,"note":null,)"
                R"("created_at":null,"created_by":null,"created_by_name":null}}])",
                admin_id_, kScenario));

  // The parent is chosen by parent_company_id only; a company without scenarios lists none.
  for (std::string_view query : {"?parent_company_id=%20", "?company_id=acme", ""}) {
    auto same = call("GET", fmt::format("/api/v1/scenarios{}", query), {admin_});
    EXPECT_EQ(same.body, listed.body) << query;
  }
  EXPECT_EQ(call("GET", "/api/v1/scenarios?parent_company_id=beta", {admin_}).body, "[]");
  auto twice = call("GET", "/api/v1/scenarios?parent_company_id=a&parent_company_id=b", {admin_});
  EXPECT_EQ(twice.status, 400);
  EXPECT_TRUE(twice.body.starts_with("Failed to deserialize query string: ")) << twice.body;

  auto outsider = session_header(add_session(add_user("piet", {{"acme", "Boekhouder"}}, {"acme"})));
  auto refused = call("GET", "/api/v1/scenarios?company_id=acme&parent_company_id=default", {outsider});
  EXPECT_EQ(refused.status, 403) << refused.body;
}

// ---------------------------------------------------------------- comparison

TEST_F(ScenariosTest, ComparesTheTotalsAndABookingInTheScenarioMovesOnlyItsOwn) {
  companies::testing::add_accounts(pool(), "default");
  companies::testing::add_booking(pool(), "default", 1,
                                  {{"8000", "1000.00", "Credit"},
                                   {"4000", "400.00", "Debit"},
                                   {"1600", "250.00", "Credit"},
                                   {"1100", "850.00", "Debit"}});
  companies::testing::add_booking(pool(), "default", 2,
                                  {{"0100", "30.00", "Debit"}, {"0100", "30.00", "Credit"}});  // cancels out
  auto created = create(R"({"label":"Investering 2027"})");
  ASSERT_EQ(created.status, 200) << created.body;

  const std::string target = fmt::format("/api/v1/scenarios/{}/compare", kScenario);
  auto fresh = call("GET", target, {admin_});
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  EXPECT_EQ(fresh.body,
            fmt::format(R"({{"parent":{{"company_id":"default","name":"Mijn Administratie","net_result":"600.00",)"
                        R"("total_assets":"850.00","total_liabilities":"250.00","transaction_count":2}},)"
                        R"("scenario":{{"company_id":"{}","name":"Mijn Administratie — Investering 2027",)"
                        R"("net_result":"600.00","total_assets":"850.00","total_liabilities":"250.00",)"
                        R"("transaction_count":2}}}})",
                        kScenario));

  companies::testing::add_booking(pool(), kScenario, 3, {{"4000", "100.00", "Debit"}, {"1600", "100.00", "Credit"}});
  auto after = body_json(call("GET", target, {admin_}));
  EXPECT_EQ(after.find("parent")->find("net_result")->as_string(), "600.00");
  EXPECT_EQ(after.find("parent")->find("transaction_count")->as_i64(), 2);
  EXPECT_EQ(after.find("scenario")->find("net_result")->as_string(), "500.00");
  EXPECT_EQ(after.find("scenario")->find("total_liabilities")->as_string(), "350.00");
  EXPECT_EQ(after.find("scenario")->find("transaction_count")->as_i64(), 3);
}

TEST_F(ScenariosTest, ComparisonAndDeletionRefuseWhatIsNoScenarioOfACompanyTheCallerReaches) {
  ASSERT_EQ(create(R"({"label":"Plan"})").status, 200);
  flush_audit();
  run("INSERT INTO companies (id, name, is_scenario) VALUES ('orphan__scn', 'Wees', 1);");
  auto outsider = session_header(add_session(add_user("piet", {{"acme", "Admin"}}, {"acme"})));
  auto klant = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
  const std::string compare = fmt::format("/api/v1/scenarios/{}/compare", kScenario);
  const std::string remove = fmt::format("/api/v1/scenarios/{}", kScenario);

  struct Case {
    std::string_view method;
    std::string target;
    std::pair<std::string, std::string> who;
    int status;
    std::string_view error;  // the `error` text
  };
  const Case cases[] = {
      {"GET", "/api/v1/scenarios/default/compare", admin_, 400, "error.scenario.not_a_scenario"},
      {"DELETE", "/api/v1/scenarios/default", admin_, 400, "error.scenario.not_a_scenario"},
      {"GET", "/api/v1/scenarios/nope/compare", admin_, 404, "Scenario 'nope' not found"},
      {"DELETE", "/api/v1/scenarios/nope", admin_, 404, "Scenario 'nope' not found"},
      {"GET", "/api/v1/scenarios/orphan__scn/compare", admin_, 500, "Internal storage error — see server logs"},
      // The query names a company the caller reaches; the scenario's parent is what counts.
      {"GET", compare + "?company_id=acme", outsider, 400, "error.permission_denied"},
      {"DELETE", remove + "?company_id=acme", outsider, 400, "error.permission_denied"},
      // A member of the parent without the key may look but not delete.
      {"DELETE", remove, klant, 400, "error.permission_denied"},
  };
  const std::int64_t before = all_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.method, c.target));
    auto refused = call(c.method, c.target, {c.who});
    EXPECT_EQ(refused.status, c.status) << refused.body;
    EXPECT_EQ(body_json(refused).find("error")->as_string(), c.error) << refused.body;
  }
  EXPECT_EQ(all_rows(), before);
  EXPECT_EQ(call("GET", compare, {klant}).status, 200);
}

// ---------------------------------------------------------------- deletion

TEST_F(ScenariosTest, DeletesTheScenarioWithEveryRowItHeldAndLeavesTheParentAlone) {
  fill_the_books();
  ASSERT_EQ(create(R"({"label":"Plan"})").status, 200);
  // Rows the scenario gathered while it lived, outside the fifteen copied tables.
  companies::testing::add_rows_gathered_by_scenario(pool());
  ASSERT_TRUE(
      pool().execute("INSERT INTO user_companies (user_id, company_id) VALUES (?1, ?2)", {admin_id_, kScenario}));

  const std::string target = fmt::format("/api/v1/scenarios/{}", kScenario);
  auto deleted = call("DELETE", target, {admin_});
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, fmt::format(R"({{"status":"deleted","scenario_id":"{}"}})", kScenario));
  flush_audit();
  // The audit entry names the caller.
  auto audit = pool().fetch_one(
      "SELECT details FROM audit_log WHERE company_id = 'default' AND action = 'scenario_delete' AND entity_type = "
      "'company' AND entity_id = ?1",
      {kScenario});
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->lenient_text("details"), fmt::format(R"(user=Some("{}"))", admin_id_));

  auto again = call("DELETE", target, {admin_});
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(error_params(again), fmt::format(R"({{"entity":"Scenario","id":"{}"}})", kScenario));
}

TEST_F(ScenariosTest, AScenarioWithoutParentIsDeletedUnderDefault) {
  run("INSERT INTO companies (id, name, is_scenario) VALUES ('orphan__scn', 'Wees', 1);"
      "INSERT INTO settings (company_id, key, value) VALUES ('orphan__scn', 'k', 'v');");
  ASSERT_EQ(call("DELETE", "/api/v1/scenarios/orphan__scn", {admin_}).status, 200);
  EXPECT_EQ(tables_holding("orphan__scn"), std::vector<std::string>{});
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'default' AND action = 'scenario_delete' "
                  "AND entity_id = 'orphan__scn'"),
            1);
}

TEST_F(ScenariosTest, AFailingDeleteKeepsEveryRowOfTheScenario) {
  fill_the_books();
  ASSERT_EQ(create(R"({"label":"Plan"})").status, 200);
  run("CREATE TRIGGER test_refuse_delete BEFORE DELETE ON transactions BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  auto refused = call("DELETE", fmt::format("/api/v1/scenarios/{}", kScenario), {admin_});
  EXPECT_EQ(refused.status, 500) << refused.body;
}

}  // namespace
}  // namespace mendavor::api::testing
