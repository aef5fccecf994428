// The accountant's workbench under /api/v1/workbench: the bulk workflow status (its checks and
// their order, the companies it leaves alone and why, the one moment of a request, the note, the
// domain audit entry and who may use it) and the archive of annual reports (its entries, their
// names, compression and dates, the summary, the limits and the companies left out).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "support/scoped_time_zone.h"
#include "support/zip_entries.h"

namespace mendavor::api::testing {
namespace {

using namespace std::chrono;

class WorkbenchTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    clock::set_for_testing(clock::TimePoint(sys_days{2025y / January / 15} + 12h + 250ms));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    ASSERT_TRUE(
        pool().execute("INSERT INTO companies (id, name, parent_company_id, is_scenario) "
                       "VALUES ('acme__scn_1', 'Plan', 'acme', 1)"));
  }

  http::Response bulk_workflow(std::string body, const std::pair<std::string, std::string>& who) {
    return call_json("POST", "/api/v1/workbench/bulk-workflow", {who}, std::move(body));
  }
  std::string error_params(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    return params ? json::to_string(*params) : response.body;
  }
  // "status|at|by|note" of a company's workflow columns, NULL as "-".
  std::string workflow_of(std::string_view company) {
    auto row = pool().fetch_one(
        "SELECT workflow_status || '|' || COALESCE(workflow_status_at, '-') || '|' || "
        "COALESCE(workflow_status_by, '-') || '|' || COALESCE(workflow_note, '-') AS w FROM companies WHERE id = ?1",
        {company});
    EXPECT_TRUE(row);
    return row ? row->lenient_text("w").value_or("?") : "?";
  }
  // The bulk domain entries of `action`, "entity_id|details" each, oldest first.
  std::vector<std::string> bulk_entries(std::string_view action = "bulk_workflow_status") {
    auto rows = pool().fetch_all(
        "SELECT entity_id || '|' || details AS e FROM audit_log WHERE company_id = 'system' "
        "AND action = ?1 AND entity_type = 'company' ORDER BY id",
        {action});
    EXPECT_TRUE(rows);
    std::vector<std::string> entries;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) entries.push_back(*row.lenient_text("e"));
    return entries;
  }

  mendavor::testing::ScopedTimeZone utc_{"UTC0"};
  std::pair<std::string, std::string> admin_;
};

TEST_F(WorkbenchTest, SetsTheStatusOfTheReachableCompaniesAndReportsTheOthersInRequestOrder) {
  auto answer = bulk_workflow(R"({"company_ids":["nope","default"],"status":"in_progress"})", admin_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"status":"applied","updated":1,"failed":[{"company_id":"nope",)"
                         R"("error_key":"error.company.not_found"}],"new_status":"in_progress"})");
  EXPECT_EQ(workflow_of("default"), "in_progress|2025-01-15T12:00:00.250+00:00|user-admin|-");
  EXPECT_EQ(workflow_of("acme"), "active|-|-|-");
  EXPECT_EQ(bulk_entries(), std::vector<std::string>{"1|status=in_progress count=1 failed=1"});

  // A scenario is never touched; an id listed twice is changed (and counted) twice; every row of
  // one request carries the same moment and the note, an empty one as empty text.
  answer = bulk_workflow(R"({"company_ids":["acme__scn_1","acme","beta","acme","Acme"," beta"],)"
                         R"("status":"ready_for_review","note":""})",
                         admin_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"status":"applied","updated":3,"failed":[)"
            R"({"company_id":"acme__scn_1","error_key":"error.workbench.scenario_excluded"},)"
            R"({"company_id":"Acme","error_key":"error.company.not_found"},)"
            R"({"company_id":" beta","error_key":"error.company.not_found"}],"new_status":"ready_for_review"})");
  for (std::string_view company : {"acme", "beta"}) {
    EXPECT_EQ(workflow_of(company), "ready_for_review|2025-01-15T12:00:00.250+00:00|user-admin|") << company;
  }
  EXPECT_EQ(workflow_of("acme__scn_1"), "active|-|-|-");

  // Any status may follow any other; when every company fails the request still "applied".
  answer = bulk_workflow(R"([["acme"],"active",null])", admin_);
  EXPECT_EQ(answer.body, R"({"status":"applied","updated":1,"failed":[],"new_status":"active"})");
  EXPECT_EQ(workflow_of("acme"), "active|2025-01-15T12:00:00.250+00:00|user-admin|-");
  answer = bulk_workflow(R"({"company_ids":["acme__scn_1","x"],"status":"closed"})", admin_);
  EXPECT_EQ(answer.body, R"({"status":"applied","updated":0,"failed":[)"
                         R"({"company_id":"acme__scn_1","error_key":"error.workbench.scenario_excluded"},)"
                         R"({"company_id":"x","error_key":"error.company.not_found"}],"new_status":"closed"})");
  EXPECT_EQ(bulk_entries(), (std::vector<std::string>{
                                "1|status=in_progress count=1 failed=1", "3|status=ready_for_review count=3 failed=3",
                                "1|status=active count=1 failed=0", "0|status=closed count=0 failed=2"}));
}

TEST_F(WorkbenchTest, RefusesAnEmptyListOrAnUnknownStatusBeforeReadingAnything) {
  struct Case {
    std::string_view body;
    std::string_view error_key;
    std::string_view params;
  };
  const Case cases[] = {
      {R"({"company_ids":[],"status":"x"})", "error.workbench.no_clients_selected", "{}"},
      {R"({"company_ids":[],"status":"active"})", "error.workbench.no_clients_selected", "{}"},
      {R"({"company_ids":["default"],"status":"Ready_for_review"})", "error.workflow.invalid_status",
       R"({"status":"Ready_for_review"})"},
      {R"({"company_ids":["default"],"status":" active"})", "error.workflow.invalid_status", R"({"status":" active"})"},
      {R"({"company_ids":["default"],"status":"active "})", "error.workflow.invalid_status", R"({"status":"active "})"},
      {R"({"company_ids":["default"],"status":"awaiting-data"})", "error.workflow.invalid_status",
       R"({"status":"awaiting-data"})"},
      {R"({"company_ids":["default"],"status":""})", "error.workflow.invalid_status", R"({"status":""})"},
  };
  // A caller without the key learns the same: the body is judged before any row is read.
  const auto bookkeeper = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  for (const Case& c : cases) {
    for (const auto& who : {admin_, bookkeeper}) {
      SCOPED_TRACE(c.body);
      auto answer = bulk_workflow(std::string(c.body), who);
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(error_key(answer), c.error_key);
      EXPECT_EQ(error_params(answer), c.params);
    }
  }
  EXPECT_EQ(workflow_of("default"), "active|-|-|-");
  EXPECT_TRUE(bulk_entries().empty());

  // The body's form: a missing status, a null list or a short array are the reader's refusals.
  for (std::string_view body :
       {R"({"company_ids":["default"]})", R"({"company_ids":null,"status":"active"})", R"([["default"],"active"])"}) {
    auto answer = bulk_workflow(std::string(body), admin_);
    EXPECT_EQ(answer.status, 422) << body << ": " << answer.body;
  }
}

TEST_F(WorkbenchTest, NeedsTheCompanyAdministrationKeyAndActsOnlyOnTheCompaniesTheCallerReaches) {
  // Keys never administer; the office's bookkeepers do not hold the key.
  const auto bookkeeper = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  const auto key = bearer(add_api_key(add_user("robot", {{"default", "Admin"}}), "default"));
  const std::string body = R"({"company_ids":["default"],"status":"intake"})";
  auto refused = bulk_workflow(body, bookkeeper);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.admin_only");
  refused = bulk_workflow(body, key);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(workflow_of("default"), "active|-|-|-");

  // A group of `default` that holds the key, for a user listed for default and acme only: beta is
  // out of reach and reported as not found, whatever it is.
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO groups (id, company_id, name) VALUES ('grp-office', 'default', 'Kantoor');"
                           "INSERT INTO group_permissions (company_id, group_id, permission_key) "
                           "VALUES ('default', 'grp-office', 'admin.companies');"));
  const std::string office_user = add_user("els", {}, {"default", "acme"});
  ASSERT_TRUE(pool().execute(
      "INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, 'grp-office')", {office_user}));
  const auto office = session_header(add_session(office_user));
  auto answer = bulk_workflow(R"({"company_ids":["beta","acme","default"],"status":"awaiting_data"})", office);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"status":"applied","updated":2,"failed":[{"company_id":"beta",)"
                         R"("error_key":"error.company.not_found"}],"new_status":"awaiting_data"})");
  EXPECT_EQ(workflow_of("beta"), "active|-|-|-");
  EXPECT_EQ(workflow_of("acme"), fmt::format("awaiting_data|2025-01-15T12:00:00.250+00:00|{}|-", office_user));
}

TEST_F(WorkbenchTest, AFailingLookupEndsTheRequestAndKeepsTheUpdatesMadeBefore) {
  // A failing update (a trigger refuses beta's) ends the request with a storage error: the update
  // made before it stays, the companies after it are not reached, and no domain entry is written.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER trg_test_no_beta BEFORE UPDATE OF workflow_status ON companies WHEN NEW.id = 'beta' "
      "BEGIN SELECT RAISE(ABORT, 'beta is frozen'); END;"));
  auto answer = bulk_workflow(R"({"company_ids":["acme","beta","default"],"status":"submitted"})", admin_);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(error_key(answer), "error.storage");
  EXPECT_EQ(workflow_of("acme"), "submitted|2025-01-15T12:00:00.250+00:00|user-admin|-");
  EXPECT_EQ(workflow_of("beta"), "active|-|-|-");
  EXPECT_EQ(workflow_of("default"), "active|-|-|-");
  EXPECT_TRUE(bulk_entries().empty());
}

// ---------------------------------------------------------------- the archive of annual reports

class WorkbenchArchiveTest : public WorkbenchTest {
 protected:
  http::Response archive(std::string body, const std::pair<std::string, std::string>& who) {
    return call_json("POST", "/api/v1/workbench/bulk-jaarrekening", {who}, std::move(body));
  }
  // The archive's entries; fails the test when the answer is none.
  std::vector<mendavor::testing::ZipEntry> entries_of(const http::Response& answer) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    auto entries = mendavor::testing::read_zip_entries(answer.body);
    EXPECT_TRUE(entries) << "no archive";
    return entries.value_or(std::vector<mendavor::testing::ZipEntry>{});
  }
  // "company_id status filename-or-reason" of each summary item.
  static std::vector<std::string> summary_items(const std::vector<mendavor::testing::ZipEntry>& entries) {
    std::vector<std::string> out;
    if (entries.empty() || entries.back().name != "_summary.json") return out;
    auto summary = json::parse(entries.back().content);
    if (!summary) return out;
    for (const json::Value& item : summary->find("items")->as_array()) {
      const json::Value* detail = item.find("filename") ? item.find("filename") : item.find("reason");
      out.push_back(fmt::format("{} {} {}", item.find("company_id")->as_string(), item.find("status")->as_string(),
                                detail ? detail->as_string() : "-"));
    }
    return out;
  }
};

TEST_F(WorkbenchArchiveTest, OneDeflatedPdfPerReportedCompanyThenTheSummary) {
  auto answer = archive(R"({"company_ids":["default","nope"],"fiscal_year":2024})", admin_);
  const auto entries = entries_of(answer);
  EXPECT_EQ(answer.headers.get("content-type"), "application/zip");
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"jaarrekeningen-2024.zip\"");
  ASSERT_EQ(mendavor::testing::zip_names(entries),
            (std::vector<std::string>{"jaarrekening-2024-default.pdf", "_summary.json"}));
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.method, 8) << entry.name;               // deflate
    EXPECT_EQ(entry.dos_time, 0) << entry.name;             // 00:00:00
    EXPECT_EQ(entry.dos_date, (1 << 5) | 1) << entry.name;  // 1980-01-01
  }
  EXPECT_TRUE(entries[0].content.starts_with("%PDF-"));
  EXPECT_EQ(entries[1].content, fmt::format(R"({{
  "fiscal_year": 2024,
  "generated_at": "2025-01-15T12:00:00.250+00:00",
  "items": [
    {{
      "company_id": "default",
      "status": "included",
      "filename": "jaarrekening-2024-default.pdf",
      "bytes": {}
    }},
    {{
      "company_id": "nope",
      "status": "skipped",
      "reason": "not_found"
    }}
  ]
}})",
                                            entries[0].content.size()));
  EXPECT_EQ(bulk_entries("bulk_jaarrekening"), std::vector<std::string>{"2024|year=2024 count=2"});
}

TEST_F(WorkbenchArchiveTest, CompaniesLeftOutOrFailingAreSaidSoInRequestOrder) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO companies (id, name) VALUES ('a/b:c\\d', 'Schuin');"
      // acme's report cannot be made: a section places an account its chart does not have.
      "INSERT INTO annual_report_sections (id, company_id, parent, label) VALUES (900, 'acme', 'balance_assets', "
      "'Vaste');"
      "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (900, 'acme', '9999');"));
  const std::string office_user =
      add_user("els", {{"default", "Boekhouder"}}, {"default", "acme", "acme__scn_1", "a/b:c\\d"});
  const auto office = session_header(add_session(office_user));
  auto answer = archive(
      R"({"company_ids":["default","acme__scn_1","beta","acme","a/b:c\\d","default","Default"],"fiscal_year":2023,)"
      R"("post_result_destination":true,"exclude_result_accounts":true})",
      office);
  const auto entries = entries_of(answer);
  EXPECT_EQ(
      mendavor::testing::zip_names(entries),
      (std::vector<std::string>{"jaarrekening-2023-default.pdf", "jaarrekening-2023-a_b_c_d.pdf", "_summary.json"}));
  EXPECT_EQ(summary_items(entries), (std::vector<std::string>{
                                        "default included jaarrekening-2023-default.pdf",
                                        "acme__scn_1 skipped scenario",
                                        "beta skipped not_found",  // out of the caller's reach
                                        "acme failed Not found: LedgerAccount with id '9999'",
                                        "a/b:c\\d included jaarrekening-2023-a_b_c_d.pdf",
                                        "default failed zip-entry: File already exists",
                                        "Default skipped not_found",
                                    }));
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"jaarrekeningen-2023.zip\"");
  EXPECT_EQ(bulk_entries("bulk_jaarrekening"), std::vector<std::string>{"2023|year=2023 count=7"});

  // No report at all is still an archive: the summary alone.
  answer = archive(R"([["nope","acme__scn_1"],2024])", admin_);
  EXPECT_EQ(mendavor::testing::zip_names(entries_of(answer)), std::vector<std::string>{"_summary.json"});
}

TEST_F(WorkbenchArchiveTest, TakesOneToFiftyCompaniesAndRefusesOthersBeforeReadingAnything) {
  std::vector<std::string> ids(50, "nope");
  auto list = [&] {
    std::string joined;
    for (const auto& id : ids) joined += (joined.empty() ? "\"" : ",\"") + id + "\"";
    return joined;
  };
  auto answer = archive(fmt::format(R"({{"company_ids":[{}],"fiscal_year":2024}})", list()), admin_);
  EXPECT_EQ(summary_items(entries_of(answer)).size(), 50u);

  ids.push_back("default");
  for (const auto& [body, key] : std::vector<std::pair<std::string, std::string_view>>{
           {fmt::format(R"({{"company_ids":[{}],"fiscal_year":2024}})", list()), "error.workbench.bulk_limit_exceeded"},
           {R"({"company_ids":[],"fiscal_year":2024})", "error.workbench.no_clients_selected"}}) {
    auto refused = archive(body, admin_);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error_key(refused), key);
  }
  // The body's form: a year with a fraction, a null flag or a missing year.
  for (std::string_view body : {R"({"company_ids":["default"],"fiscal_year":2024.5})",
                                R"({"company_ids":["default"],"fiscal_year":2024,"exclude_result_accounts":null})",
                                R"({"company_ids":["default"]})"}) {
    EXPECT_EQ(archive(std::string(body), admin_).status, 422) << body;
  }
  EXPECT_EQ(bulk_entries("bulk_jaarrekening"), std::vector<std::string>{"2024|year=2024 count=50"});
}

}  // namespace
}  // namespace mendavor::api::testing
