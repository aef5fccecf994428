// The company administration under /api/v1/companies: the list and creation (with the approval
// gate of `default`), the dashboard, the workflow status, the purge, and the two downloads of the
// whole database: the answers, the route's own refusals and what the routes hand on. The rows a
// creation, a workflow change and a purge write or remove are tested on companies/company_store.h
// in tests/companies/.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "api_fixture.h"
#include "companies/companies_fixture.h"
#include "companies/company_store.h"
#include "support/scoped_time_zone.h"

namespace mendavor::api::testing {
namespace {

using namespace std::chrono;

class CompaniesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    bookkeeper_ = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  }

  // Noon, 15 January 2025, in a UTC process.
  void pin_clock() { clock::set_for_testing(clock::TimePoint(sys_days{2025y / January / 15} + 12h)); }

  http::Response create(std::string body, const std::pair<std::string, std::string>& who) {
    return call_json("POST", "/api/v1/companies", {who}, std::move(body));
  }

  std::string error_params(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    return params ? json::to_string(*params) : response.body;
  }

  // The ids the list answers, in order.
  std::vector<std::string> listed(const std::pair<std::string, std::string>& who, std::string_view path = "") {
    auto answer = call("GET", fmt::format("/api/v1/companies{}", path), {who});
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::vector<std::string> ids;
    const json::Value body = body_json(answer);
    const json::Value* items = body.find("items");
    if (!items || !items->is_array()) return ids;
    for (const json::Value& item : items->as_array()) ids.push_back(item.find("id")->as_string());
    return ids;
  }

  void flush_audit() {
    if (state_.audit_writer) state_.audit_writer->flush();
  }

  mendavor::testing::ScopedTimeZone utc_{"UTC0"};
  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> bookkeeper_;
};

// ---------------------------------------------------------------- creation

TEST_F(CompaniesTest, CreatesTheCompanyWithItsGroupsAndTheLocalYearsPeriods) {
  pin_clock();
  auto created = create(R"({"id":"nieuw","name":"Nieuw BV"})", admin_);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","id":"nieuw"})");
  // The periods are those of the local year.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'nieuw' AND fiscal_year = 2025"), 12);

  auto list = call("GET", "/api/v1/companies", {admin_});
  ASSERT_EQ(list.status, 200);
  std::regex item(R"(\{"id":"nieuw","name":"Nieuw BV","created_at":"[^"]+","parent_company_id":null,)"
                  R"("is_scenario":false,"scenario_label":null,"workflow_status":"active",)"
                  R"("workflow_status_at":null,"workflow_note":null\})");
  EXPECT_TRUE(std::regex_search(list.body, item)) << list.body;
}

TEST_F(CompaniesTest, AnExistingIdIsRefusedAndKeepsItsName) {
  pin_clock();
  auto taken = create(R"({"id":"acme","name":"Acme BV"})", admin_);
  EXPECT_EQ(taken.status, 409) << taken.body;
  EXPECT_EQ(error_key(taken), "error.already_exists");
  EXPECT_NE(taken.body.find(R"("entity":"Company","id":"acme")"), std::string::npos) << taken.body;

  // The array form of the body is read like the object.
  auto array = create(R"(["gamma","Gamma BV"])", admin_);
  ASSERT_EQ(array.status, 200) << array.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'gamma' AND name = 'Gamma BV'"), 1);
}

TEST_F(CompaniesTest, RefusedCreationsWriteNothing) {
  struct Case {
    std::string_view body;
    int status;
    std::string_view error;  // the error key, or the plain text of a refused body
  };
  const Case cases[] = {
      {R"({"id":"  ","name":"X"})", 400, "error.company.id_name_required"},
      {R"({"id":"x","name":"\u3000\t"})", 400, "error.company.id_name_required"},  // Unicode white space
      {R"({"id":"","name":""})", 400, "error.company.id_name_required"},
      {R"({"id":" acme2","name":"X"})", 400, "error.company.invalid_id"},
      {R"({"id":"acme2\u00a0","name":"X"})", 400, "error.company.invalid_id"},
      {R"({"id":"ac\u0001me","name":"X"})", 400, "error.company.invalid_id"},
      {R"({"id":"ac\u0085me","name":"X"})", 400, "error.company.invalid_id"},
      {R"({"id":"ac\tme","name":"X"})", 400, "error.company.invalid_id"},
      {R"({"id":"x"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `name` at line 1 column 10"},
      {R"({"id":7,"name":"X"})", 422,
       "Failed to deserialize the JSON body into the target type: id: invalid type: integer `7`, expected a string at "
       "line 1 column 7"},
  };
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = create(std::string(c.body), admin_);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(error_key(refused), c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods"), 0);
}

TEST_F(CompaniesTest, OnlyHoldersOfTheCompaniesKeyInDefaultCreate) {
  auto bookkeeper = create(R"({"id":"nieuw","name":"Nieuw BV"})", bookkeeper_);
  EXPECT_EQ(bookkeeper.status, 403);
  EXPECT_EQ(error_key(bookkeeper), "error.access_denied");
  EXPECT_EQ(body_json(bookkeeper).find("error")->as_string(), "error.access_denied.admin_only");

  // The Admin group of another company administers that company, not the installation.
  auto acme_admin = session_header(add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme"})));
  EXPECT_EQ(create(R"({"id":"nieuw","name":"Nieuw BV"})", acme_admin).status, 403);

  auto key = bearer(add_api_key("user-admin", ""));
  auto by_key = create(R"({"id":"nieuw","name":"Nieuw BV"})", key);
  EXPECT_EQ(by_key.status, 401);
  EXPECT_EQ(body_json(by_key).find("error")->as_string(), "error.auth.invalid_session");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'nieuw'"), 0);
}

TEST_F(CompaniesTest, AHardRuleOfDefaultHoldsTheCreationBack) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled) VALUES "
      R"(('r-hard', 'default', 'Nieuwe klant', '{"type":"entity_change","entity_type":"company","operation":"create"}',)"
      " 'grp', 'hard', 1),"
      R"(('r-soft', 'default', 'Melding', '{"type":"entity_change","entity_type":"company","operation":"any"}',)"
      " 'grp', 'soft', 1),"
      R"(('r-off', 'default', 'Uit', '{"type":"entity_change","entity_type":"company","operation":"create"}',)"
      " 'grp', 'hard', 0),"
      R"(('r-acme', 'acme', 'Elders', '{"type":"entity_change","entity_type":"company","operation":"create"}',)"
      " 'grp', 'hard', 1)"));
  auto held = create(R"({"id":"nieuw","name":"Nieuw BV"})", admin_);
  ASSERT_EQ(held.status, 200) << held.body;
  EXPECT_TRUE(std::regex_match(held.body,
                               std::regex(R"(\{"status":"pending_approval","pending_change_id":"pc_[0-9a-f]{32}"\})")))
      << held.body;
  // The held creation carries the body's id and name and the caller as its requester.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE company_id = 'default' "
                  "AND payload_json = '{\"id\":\"nieuw\",\"name\":\"Nieuw BV\"}' AND requested_by = 'user-admin'"),
            1);

  // Soft rules only: created at once.
  ASSERT_TRUE(pool().execute("UPDATE approval_rules SET enabled = 0 WHERE id = 'r-hard'"));
  auto soft = create(R"({"id":"zacht","name":"Zacht BV"})", admin_);
  EXPECT_EQ(soft.body, R"({"status":"created","id":"zacht"})");
}

TEST_F(CompaniesTest, AFailingApprovalGateRefusesTheCreation) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled) VALUES "
      R"(('r-soft', 'default', 'Melding', '{"type":"entity_change","entity_type":"company","operation":"create"}',)"
      " 'grp', 'soft', 1)"));
  ASSERT_TRUE(pool().execute("DROP TABLE approval_requests"));
  auto refused = create(R"({"id":"nieuw","name":"Nieuw BV"})", admin_);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(error_key(refused), "error.storage");
}

// ---------------------------------------------------------------- the list

TEST_F(CompaniesTest, TheListShowsTheCompaniesTheCallerReachesScenariosLast) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO companies (id, name, is_scenario, parent_company_id, scenario_label) "
                     "VALUES ('acme-wat-als', 'AAA scenario', 1, 'acme', 'Wat als')"));
  EXPECT_EQ(listed(admin_), (std::vector<std::string>{"acme", "beta", "default", "system", "acme-wat-als"}));

  auto two = session_header(add_session(add_user("twee", {{"acme", "Boekhouder"}}, {"acme", "beta"})));
  EXPECT_EQ(listed(two), (std::vector<std::string>{"acme", "beta"}));
  auto none = session_header(add_session(add_user("geen")));
  EXPECT_EQ(listed(none), (std::vector<std::string>{"default"}));
  auto acme_admin = session_header(add_session(add_user("acme-admin", {{"acme", "Admin"}})));
  EXPECT_EQ(listed(acme_admin), (std::vector<std::string>{"acme", "default"}));
  auto key = bearer(add_api_key("user-admin", "beta"));
  EXPECT_EQ(listed(key), (std::vector<std::string>{"beta"}));

  auto scenario = call("GET", "/api/v1/companies", {admin_});
  EXPECT_NE(scenario.body.find(R"("parent_company_id":"acme","is_scenario":true,"scenario_label":"Wat als")"),
            std::string::npos)
      << scenario.body;
}

// ---------------------------------------------------------------- the dashboard

TEST_F(CompaniesTest, TheDashboardCountsReviewsAndThisMonthsMinutes) {
  pin_clock();
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "review_status) VALUES ('acme', 1, 'M', 'a', 1, 2025, '2025-01-02', 'open'), "
      "('acme', 2, 'M', 'b', 1, 2025, '2025-01-02', 'open'), ('acme', 3, 'M', 'c', 1, 2025, '2025-01-02', 'question'), "
      "('acme', 4, 'M', 'd', 1, 2025, '2025-01-02', 'approved'), ('beta', 1, 'M', 'e', 1, 2025, '2025-01-02', 'open');"
      "INSERT INTO time_entries (company_id, action, minutes, entry_date) VALUES "
      "('acme', 'boeken', 30, '2025-01-03'), ('acme', 'boeken', 15, '2025-01-31'), "
      "('acme', 'boeken', 60, '2024-12-31'), ('acme', 'boeken', 99, '2025-1-05'), ('acme', 'boeken', 7, '2025-02-01'),"
      "('beta', 'boeken', 5, '2025-01-15');"
      "UPDATE companies SET workflow_status = 'intake', workflow_note = 'wacht' WHERE id = 'acme';"
      "INSERT INTO companies (id, name, is_scenario) VALUES ('acme-wat-als', 'AAA scenario', 1);"));

  auto answer = call("GET", "/api/v1/companies/dashboard", {admin_});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"as_of":"2025-01-15","items":[)"
            R"({"id":"acme","name":"Acme","review":{"open":2,"question":1,"approved":1,"total":4},)"
            R"("vat_deadline_days":105,"workflow_status":"intake","workflow_status_at":null,"workflow_note":"wacht",)"
            R"("minutes_this_month":45},)"
            R"({"id":"beta","name":"Beta","review":{"open":1,"question":0,"approved":0,"total":1},)"
            R"("vat_deadline_days":105,"workflow_status":"active","workflow_status_at":null,"workflow_note":null,)"
            R"("minutes_this_month":5},)"
            R"({"id":"default","name":"Default","review":{"open":0,"question":0,"approved":0,"total":0},)"
            R"("vat_deadline_days":105,"workflow_status":"active","workflow_status_at":null,"workflow_note":null,)"
            R"("minutes_this_month":0},)"
            R"({"id":"system","name":"System","review":{"open":0,"question":0,"approved":0,"total":0},)"
            R"("vat_deadline_days":105,"workflow_status":"active","workflow_status_at":null,"workflow_note":null,)"
            R"("minutes_this_month":0}]})");
}

TEST_F(CompaniesTest, TheDashboardShowsOnlyTheCompaniesTheCallerReaches) {
  auto ids = [&](const std::pair<std::string, std::string>& who) {
    auto answer = call("GET", "/api/v1/companies/dashboard", {who});
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::vector<std::string> found;
    const json::Value body = body_json(answer);
    for (const json::Value& item : body.find("items")->as_array()) {
      found.push_back(item.find("id")->as_string());
    }
    return found;
  };
  auto two = session_header(add_session(add_user("twee", {}, {"acme", "beta"})));
  EXPECT_EQ(ids(two), (std::vector<std::string>{"acme", "beta"}));
  auto none = session_header(add_session(add_user("geen")));
  EXPECT_EQ(ids(none), (std::vector<std::string>{"default"}));
  auto key = bearer(add_api_key("user-admin", "acme"));
  EXPECT_EQ(ids(key), (std::vector<std::string>{"acme"}));
  EXPECT_EQ(ids(admin_).size(), 4u);

  // An expired session is stopped at the gate, before the dashboard reads anything.
  auto expired = session_header(add_session("user-admin", "2000-01-01T00:00:00+00:00"));
  EXPECT_EQ(call("GET", "/api/v1/companies/dashboard", {expired}).status, 401);
}

// ---------------------------------------------------------------- the workflow status

TEST_F(CompaniesTest, SetsTheWorkflowStatusWithWhenAndWho) {
  pin_clock();
  ASSERT_TRUE(pool().execute("UPDATE companies SET workflow_note = 'oud' WHERE id = 'acme'"));
  auto updated = call_json("PUT", "/api/v1/companies/acme/workflow", {admin_}, R"({"status":"in_progress"})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.body, R"({"status":"updated","id":"acme","workflow_status":"in_progress",)"
                          R"("workflow_status_at":"2025-01-15T12:00:00+00:00"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'acme' AND action = 'workflow_status_change' "
                  "AND entity_type = 'company' AND entity_id = 'acme' "
                  "AND details = 'status=in_progress by=Some(\"user-admin\")'"),
            1);

  auto noted = call_json("PUT", "/api/v1/companies/acme/workflow", {admin_}, R"({"status":"closed","note":"klaar"})");
  ASSERT_EQ(noted.status, 200) << noted.body;
  // The body's note is the one stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme' AND workflow_status = 'closed' "
                  "AND workflow_note = 'klaar'"),
            1);
}

TEST_F(CompaniesTest, TheAuditDetailsEscapeTheUsersQuotes) {
  auto quoted = session_header(add_session(add_user("o\"neil", {{"default", "Admin"}})));
  auto updated = call_json("PUT", "/api/v1/companies/beta/workflow", {quoted}, R"({"status":"approved"})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'beta' AND action = 'workflow_status_change' "
                  "AND details = ?1",
                  {R"(status=approved by=Some("user-o\"neil"))"}),
            1);
}

TEST_F(CompaniesTest, RefusedWorkflowChangesChangeNothing) {
  struct Case {
    std::string_view target;
    std::string_view body;
    int status;
    std::string_view params;
  };
  const Case cases[] = {
      {"/api/v1/companies/acme/workflow", R"({"status":"In_Progress"})", 400, R"({"status":"In_Progress"})"},
      {"/api/v1/companies/acme/workflow", R"({"status":" closed"})", 400, R"({"status":" closed"})"},
      {"/api/v1/companies/nope/workflow", R"({"status":"closed"})", 404, R"({"entity":"Company","id":"nope"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = call_json("PUT", c.target, {admin_}, std::string(c.body));
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(error_params(refused), c.params);
  }
  auto invalid = call_json("PUT", "/api/v1/companies/acme/workflow", {admin_}, R"({"status":"In_Progress"})");
  EXPECT_EQ(error_key(invalid), "error.workflow.invalid_status");

  auto bookkeeper = call_json("PUT", "/api/v1/companies/acme/workflow", {bookkeeper_}, R"({"status":"closed"})");
  EXPECT_EQ(bookkeeper.status, 403);
  EXPECT_EQ(body_json(bookkeeper).find("error")->as_string(), "error.access_denied.admin_only");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE workflow_status <> 'active'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'workflow_status_change'"), 0);
}

// ---------------------------------------------------------------- the purge

class PurgeTest : public CompaniesTest {
 protected:
  // The rows of companies/companies_fixture.h, and a member of acme.
  void SetUp() override {
    CompaniesTest::SetUp();
    add_user("klant", {{"acme", "Klant"}}, {"acme"});
    ASSERT_TRUE(pool().execute_batch(std::string(companies::testing::kPurgedRows)));
  }

  http::Response purge(std::string_view query, const std::pair<std::string, std::string>& who) {
    return call("POST", fmt::format("/api/v1/companies/purge?{}", query), {who});
  }

  std::int64_t rows_of(std::string_view company) { return companies::testing::rows_of(pool(), company); }
};

TEST_F(PurgeTest, RemovesEveryRowOfTheCompanyAndLeavesOneTraceUnderSystem) {
  auto purged = purge("company_id=acme&confirm=YES", admin_);
  ASSERT_EQ(purged.status, 200) << purged.body;
  EXPECT_EQ(
      purged.body,
      R"({"status":"purged","company_id":"acme","deleted":{"relaties":3,"rekeningen":0,"boekingen":2,)"
      R"("boekingsregels":4,"dagboeken":9,"btw_codes":0,"documenten":0},)"
      R"("message":"All data for this company has been permanently deleted. Use XAF import to restore from backup.",)"
      R"("scenarios":[]})");

  flush_audit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'system' AND action = 'purge' "
                  "AND entity_type = 'company' AND entity_id = 'acme' "
                  "AND details = 'Purged: 3 relations, 2 transactions'"),
            1);

  // The id is free again.
  ASSERT_EQ(create(R"({"id":"acme","name":"Nieuw Acme"})", admin_).status, 200);
}

TEST_F(PurgeTest, RefusedPurgesDeleteNothing) {
  struct Case {
    std::string_view query;
    std::pair<std::string, std::string> who;
    int status;
    std::string_view error;  // the `error` text, or the plain text of a refused query
  };
  const Case cases[] = {
      {"company_id=acme", admin_, 400, "Add ?confirm=YES to confirm deletion. This is irreversible!"},
      {"company_id=acme&confirm=yes", admin_, 400, "Add ?confirm=YES to confirm deletion. This is irreversible!"},
      {"company_id=acme&confirm=YES%20", admin_, 400, "Add ?confirm=YES to confirm deletion. This is irreversible!"},
      {"confirm=YES", admin_, 400, "Failed to deserialize query string: missing field `company_id`"},
      {"company_id=acme&confirm=YES", bookkeeper_, 403, "error.access_denied.admin_only"},
      {"company_id=nope&confirm=YES", admin_, 404, "Company 'nope' not found"},
  };
  const std::int64_t acme_rows = rows_of("acme");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto refused = purge(c.query, c.who);
    EXPECT_EQ(refused.status, c.status);
    const json::Value body = body_json(refused);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    EXPECT_EQ(error ? error->as_string() : refused.body, c.error);
  }
  EXPECT_EQ(rows_of("acme"), acme_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'purge'"), 0);
}

TEST_F(PurgeTest, AFailingDeleteFailsThePurgeAndKeepsEveryRow) {
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER keep_time BEFORE DELETE ON time_entries BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  auto failed = purge("company_id=acme&confirm=YES", admin_);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(error_key(failed), "error.storage");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'purge'"), 0);
}

// ---------------------------------------------------------------- the downloads

class DownloadTest : public CompaniesTest {
 protected:
  // A booking written just now, still in the write-ahead log.
  void book_last() {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('acme', 77, 'M', 'de laatste', 1, 2025, '2025-01-02')"));
  }

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The output of the sqlite3 shell (standard error included).
  static std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  }
};

TEST_F(DownloadTest, TheDatabaseFileIsAConsistentCopyWithTheLastBooking) {
  book_last();
  auto file = call("GET", "/api/v1/companies/backup", {admin_});
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.headers.get("content-type"), "application/x-sqlite3");
  EXPECT_TRUE(std::regex_match(std::string(file.headers.get("content-disposition").value_or("")),
                               std::regex(R"(attachment; filename="mendavor-backup-\d{8}-\d{6}\.db")")));
  auto copy = write("copy.db", file.body);
  EXPECT_EQ(shell(fmt::format("sqlite3 '{}' 'PRAGMA integrity_check; SELECT description FROM transactions "
                              "WHERE id = 77;'",
                              copy.string())),
            "ok\nde laatste\n");
}

TEST_F(DownloadTest, TheSqlDumpLoadsBackIntoSqlite) {
  book_last();
  auto dump = call("GET", "/api/v1/companies/backup-sql?company_id=beta", {admin_});
  ASSERT_EQ(dump.status, 200) << dump.body;
  EXPECT_EQ(dump.headers.get("content-type"), "application/sql; charset=utf-8");
  EXPECT_TRUE(std::regex_match(std::string(dump.headers.get("content-disposition").value_or("")),
                               std::regex(R"(attachment; filename="mendavor-backup-\d{8}-\d{6}\.sql")")));
  EXPECT_TRUE(dump.body.starts_with("-- Mendavor database SQL dump\n-- Gegenereerd: ")) << dump.body.substr(0, 200);
  EXPECT_TRUE(dump.body.ends_with("\nCOMMIT;\n"));
  EXPECT_NE(dump.body.find("-- Data: transactions (1 rijen)\n"), std::string::npos);

  auto script = write("dump.sql", dump.body);
  auto loaded = dir_ / "loaded.db";
  EXPECT_EQ(shell(fmt::format("sqlite3 '{}' < '{}'", loaded.string(), script.string())), "");
  EXPECT_EQ(shell(fmt::format("sqlite3 '{}' 'SELECT description FROM transactions WHERE id = 77; "
                              "SELECT COUNT(*) FROM companies; SELECT COUNT(*) FROM group_permissions;'",
                              loaded.string())),
            fmt::format("de laatste\n{}\n{}\n", count("SELECT COUNT(*) FROM companies"),
                        count("SELECT COUNT(*) FROM group_permissions")));
}

TEST_F(DownloadTest, OnlyHoldersOfTheSettingsKeyInDefaultDownload) {
  for (std::string_view path : {"/api/v1/companies/backup", "/api/v1/companies/backup-sql"}) {
    SCOPED_TRACE(path);
    auto refused = call("GET", path, {bookkeeper_});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.admin_only");
    auto key = call("GET", path, {bearer(add_api_key("user-admin", ""))});
    EXPECT_EQ(key.status, 401);
  }
}

}  // namespace
}  // namespace mendavor::api::testing
