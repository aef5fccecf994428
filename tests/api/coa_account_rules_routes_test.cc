// The account-rules routes, in-process: one rule at a time, who may touch global rules, and the
// exchange routes (export, import, copy, promote, restore defaults). The seeded database holds
// 35 global suggestion rules and 8 global exclusion rules.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class AccountRulesRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = add_session(add_user("admin", {{"default", "Admin"}}));
    // A bookkeeper of acme and default: reaches both companies, administers nothing.
    bookkeeper_ =
        add_session(add_user("boekhouder", {{"acme", "Boekhouder"}, {"default", "Boekhouder"}}, {"acme", "default"}));
  }

  http::Response send(std::string_view method, const std::string& target, const std::string& session,
                      std::string body = {}) {
    std::string path = "/api/v1/account-rules" + target;
    if (body.empty()) return call(method, path, {session_header(session)});
    return call_json(method, path, {session_header(session)}, std::move(body));
  }
  std::int64_t created_id(const http::Response& response) {
    EXPECT_EQ(response.status, 201) << response.body;
    return body_json(response).find("id")->as_i64().value_or(0);
  }
  std::int64_t count(std::string_view table, std::string_view where) {
    return pool().fetch_int(fmt::format("SELECT COUNT(*) FROM {} WHERE {}", table, where)).value();
  }
  std::int64_t company_suggestion(std::string_view company, std::string_view prefix) {
    return created_id(send("POST", "/suggestions?company_id=acme", admin_,
                           fmt::format(R"({{"scope": "company", "company_id": "{}", "prefix": "{}",
                                          "section_label": "Sectie"}})",
                                       company, prefix)));
  }
  static std::string error_text(const http::Response& response) {
    auto value = json::parse(response.body);
    return value && value->find("error") ? value->find("error")->as_string() : response.body;
  }

  std::string admin_;
  std::string bookkeeper_;
};

TEST_F(AccountRulesRoutesTest, ListShowsCompanyRulesFirstAndLeavesOutEmptyKeys) {
  company_suggestion("default", "80");
  company_suggestion("acme", "81");
  auto response = send("GET", "/suggestions", bookkeeper_);
  ASSERT_EQ(response.status, 200);
  json::Value body = body_json(response);
  const auto& items = body.find("items")->as_array();
  ASSERT_EQ(items.size(), 36u);
  std::string first = json::to_string(items[0]);
  EXPECT_EQ(first.substr(first.find(R"("scope")")),
            R"("scope":"company","company_id":"default","prefix":"80","account_type":"any",)"
            R"("section_label":"Sectie","priority":0})");
  EXPECT_EQ(json::to_string(items[1]).substr(0, 5), R"({"id")");
  EXPECT_EQ(items[1].find("company_id"), nullptr);
  EXPECT_EQ(items[1].find("scope")->as_string(), "global");

  EXPECT_EQ(
      body_json(send("GET", "/suggestions?scope=global&company_id=acme", bookkeeper_)).find("items")->as_array().size(),
      35u);
  EXPECT_EQ(body_json(send("GET", "/suggestions?scope=company&company_id=acme", bookkeeper_))
                .find("items")
                ->as_array()
                .size(),
            1u);
  EXPECT_EQ(body_json(send("GET", "/exclusions?scope=all", bookkeeper_)).find("items")->as_array().size(), 8u);
  EXPECT_EQ(error_key(send("GET", "/exclusions?scope=COMPANY", bookkeeper_)), "error.query_value");
}

TEST_F(AccountRulesRoutesTest, CreateChecksScopeCompanyAdministratorAndFieldsInThatOrder) {
  struct Case {
    std::string_view what;
    std::string target;
    const std::string* session;
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"capital G", "/suggestions", &admin_, R"({"scope": "Global", "prefix": "45", "section_label": "K"})", 400,
       "scope moet 'global' of 'company' zijn"},
      {"company without company", "/suggestions", &admin_,
       R"({"scope": "company", "company_id": "", "prefix": "45", "section_label": "K"})", 400,
       "scope='company' vereist company_id"},
      {"scope before match type", "/exclusions", &admin_,
       R"({"scope": " global", "match_type": "Keyword", "pattern": "x"})", 400,
       "scope moet 'global' of 'company' zijn"},
      {"company the user cannot reach", "/suggestions?company_id=acme", &bookkeeper_,
       R"({"scope": "company", "company_id": "beta", "prefix": "45", "section_label": "K"})", 403,
       "error.access_denied.company"},
      {"global rule by a bookkeeper", "/suggestions", &bookkeeper_,
       R"({"scope": "global", "company_id": "beta", "prefix": "45", "section_label": "K"})", 403,
       "error.access_denied.admin_only"},
      {"blank prefix", "/suggestions", &bookkeeper_,
       R"({"scope": "company", "company_id": "acme", "prefix": "  ", "section_label": "K"})", 400,
       "prefix en section_label zijn verplicht"},
      {"match type case", "/exclusions", &bookkeeper_,
       R"({"scope": "company", "company_id": "acme", "match_type": "Keyword", "pattern": "x"})", 400,
       "error.account_rules.match_type_invalid"},
      {"blank pattern", "/exclusions", &bookkeeper_,
       R"({"scope": "company", "company_id": "acme", "match_type": "keyword", "pattern": " "})", 400,
       "error.account_rules.pattern_required"},
      {"account type the table refuses", "/suggestions", &bookkeeper_,
       R"({"scope": "company", "company_id": "acme", "prefix": "4", "section_label": "K",
           "account_type": "balance"})",
       400, "A value is not one the field allows"},
  };
  for (const Case& c : cases) {
    auto response = send("POST", c.target, *c.session, c.body);
    EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body;
    EXPECT_EQ(error_text(response), c.error) << c.what;
  }
  EXPECT_EQ(count("account_suggestion_rules", "scope = 'company'"), 0);
  EXPECT_EQ(count("account_suggestion_rules", "section_label = 'K'"), 0);

  std::int64_t id = created_id(send("POST", "/exclusions", bookkeeper_,
                                    R"({"scope": "company", "company_id": "acme", "match_type": "prefix",
                                        "pattern": " 999 ", "id": 5})"));
  EXPECT_EQ(
      count("account_exclusion_rules", fmt::format("id = {} AND pattern = '999' AND target_scope = 'pl_all'", id)), 1);
  std::int64_t global =
      created_id(send("POST", "/suggestions", admin_, R"({"scope": "global", "prefix": "45", "section_label": "K"})"));
  EXPECT_EQ(count("account_suggestion_rules", fmt::format("id = {} AND account_type = 'any' AND priority = 0", global)),
            1);
}

TEST_F(AccountRulesRoutesTest, ChangesReachGlobalRulesOnlyWithAllowGlobalAndAnAdministrator) {
  std::int64_t acme = company_suggestion("acme", "80");
  std::int64_t global = pool().fetch_int("SELECT MIN(id) FROM account_suggestion_rules WHERE scope = 'global'").value();
  const std::string company_body =
      R"({"scope": "company", "company_id": "acme", "prefix": " 82 ", "section_label": "S"})";
  struct Case {
    std::string_view what;
    std::string_view method;
    std::string target;
    const std::string* session;
    int status;
  };
  const Case cases[] = {
      {"global without allow_global", "PUT", fmt::format("/suggestions/{}", global), &admin_, 404},
      {"allow_global not a boolean", "PUT", fmt::format("/suggestions/{}?allow_global=yes", global), &admin_, 400},
      {"allow_global by a bookkeeper", "PUT", fmt::format("/suggestions/{}?allow_global=true", global), &bookkeeper_,
       403},
      {"company rule under another company", "PUT", fmt::format("/suggestions/{}?company_id=beta", acme), &admin_, 404},
      {"path id not a number", "PUT", "/suggestions/abc?company_id=acme", &admin_, 400},
      {"company rule of the query's company", "PUT", fmt::format("/suggestions/{}?company_id=acme", acme), &bookkeeper_,
       200},
      {"global with allow_global", "PUT", fmt::format("/suggestions/{}?allow_global=true", global), &admin_, 200},
      {"delete global by a bookkeeper", "DELETE", fmt::format("/suggestions/{}?allow_global=true", global),
       &bookkeeper_, 403},
      {"delete", "DELETE", fmt::format("/suggestions/{}?company_id=acme", acme), &bookkeeper_, 200},
      {"delete again", "DELETE", fmt::format("/suggestions/{}?company_id=acme", acme), &bookkeeper_, 404},
  };
  for (const Case& c : cases) {
    auto response = send(c.method, c.target, *c.session, c.method == "PUT" ? company_body : std::string());
    EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body;
  }
  EXPECT_EQ(send("PUT", fmt::format("/suggestions/{}?allow_global=yes", global), admin_, company_body).body,
            "Failed to deserialize query string: provided string was not `true` or `false`");
  // The global rule became acme's, trimmed, with the defaults of what the body left out.
  EXPECT_EQ(count("account_suggestion_rules",
                  fmt::format("id = {} AND scope = 'company' AND company_id = 'acme' AND prefix = '82' AND "
                              "priority = 0 AND account_type = 'any'",
                              global)),
            1);
  auto gone = send("DELETE", fmt::format("/suggestions/{}?company_id=acme", acme), bookkeeper_);
  EXPECT_EQ(gone.body, fmt::format(R"({{"error":"rule '{}' not found","error_key":"error.not_found",)"
                                   R"("error_params":{{"entity":"rule","id":"{}"}}}})",
                                   acme, acme));
}

TEST_F(AccountRulesRoutesTest, ExportWritesTheDocumentAndIsRateLimited) {
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)) +
                         std::chrono::hours(9) + std::chrono::minutes(15) + std::chrono::milliseconds(2125));
  company_suggestion("default", "80");
  auto own = send("GET", "/export", bookkeeper_);
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(own.body, R"({"version":1,"exported_at":"2026-03-01T09:15:02.125+00:00","exported_from_company":"default",)"
                      R"("include_global":false,"suggestions":[{"id":null,"scope":"company","company_id":"default",)"
                      R"("prefix":"80","account_type":"any","section_label":"Sectie","priority":0}],"exclusions":[]})");

  json::Value with_global = body_json(send("GET", "/export?include_global=true&kind=exclusion", bookkeeper_));
  EXPECT_TRUE(with_global.find("suggestions")->as_array().empty());
  const auto& exclusions = with_global.find("exclusions")->as_array();
  ASSERT_EQ(exclusions.size(), 8u);
  EXPECT_EQ(exclusions[0].find("company_id"), nullptr);
  EXPECT_TRUE(exclusions[0].find("id")->is_null());

  EXPECT_EQ(error_key(send("GET", "/export?kind=Both", bookkeeper_)), "error.query_value");  // not counted
  json::Value both = body_json(send("GET", "/export?kind=both", bookkeeper_));
  EXPECT_EQ(both.find("suggestions")->as_array().size(), 1u);

  EXPECT_EQ(send("GET", "/export?include_global=yes", bookkeeper_).status, 400);  // not counted
  for (int i = 4; i <= 20; ++i) ASSERT_EQ(send("GET", "/export", bookkeeper_).status, 200) << i;
  auto limited = send("GET", "/export", bookkeeper_);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(error_text(limited), "error.export.rate_limited");
  EXPECT_EQ(send("GET", "/export", admin_).status, 200);  // another client
}

TEST_F(AccountRulesRoutesTest, ImportReplacesOrMergesAndGlobalEntriesNeedAnAdministrator) {
  company_suggestion("acme", "80");
  company_suggestion("beta", "70");
  std::string document = send("GET", "/export?company_id=acme&include_global=true", admin_).body;

  auto needs_company = send("POST", "/import", admin_, R"({"mode": "replace", "data": {}})");
  EXPECT_EQ(needs_company.status, 400);
  EXPECT_EQ(error_text(needs_company), "error.account_rules.replace_needs_company");

  // The document carries global rules: a bookkeeper may not import it.
  auto denied = send("POST", "/import?company_id=acme", bookkeeper_,
                     R"({"company_id": "acme", "mode": "replace", "data": )" + document + "}");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'acme'"), 1);

  auto replaced =
      send("POST", "/import", admin_, R"({"company_id": "beta", "mode": "replace", "data": )" + document + "}");
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_EQ(replaced.body, R"({"imported_suggestions":1,"imported_exclusions":0,"mode":"replace"})");
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'beta' AND prefix = '80'"), 1);
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'beta' AND prefix = '70'"), 0);
  EXPECT_EQ(count("account_suggestion_rules", "scope = 'global'"), 35);

  auto merged = send("POST", "/import?company_id=acme", bookkeeper_,
                     R"({"mode": "Replace", "data": {"suggestions": [{"scope": "company", "company_id": "acme",
                         "prefix": "81", "section_label": "S"}]}})");
  EXPECT_EQ(merged.body, R"({"imported_suggestions":1,"imported_exclusions":0,"mode":"Replace"})");
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'acme'"), 2);
  EXPECT_EQ(send("POST", "/import", admin_, R"({"data": {}})").body,
            R"({"imported_suggestions":0,"imported_exclusions":0,"mode":"merge"})");
  EXPECT_EQ(send("POST", "/import", admin_, R"({"mode": "merge"})").status, 422);

  auto foreign = send("POST", "/import?company_id=acme", bookkeeper_,
                      R"({"data": {"exclusions": [{"scope": "company", "company_id": "beta", "match_type": "prefix",
                          "pattern": "1"}]}})");
  EXPECT_EQ(foreign.status, 403);
}

TEST_F(AccountRulesRoutesTest, RestoreDefaultsNeedsAnAdministratorAndAddsOnlyWhatIsMissing) {
  EXPECT_EQ(send("POST", "/restore-defaults", bookkeeper_).status, 403);
  EXPECT_EQ(send("POST", "/restore-defaults", admin_).body, R"({"restored_suggestions":0,"restored_exclusions":0})");
  ASSERT_TRUE(pool().execute("DELETE FROM account_exclusion_rules WHERE pattern = '999'"));
  EXPECT_EQ(send("POST", "/restore-defaults", admin_).body, R"({"restored_suggestions":0,"restored_exclusions":1})");
}

TEST_F(AccountRulesRoutesTest, CopyFromCompany) {
  company_suggestion("acme", "80");
  created_id(send("POST", "/exclusions?company_id=acme", admin_,
                  R"({"scope": "company", "company_id": "acme", "match_type": "keyword", "pattern": "privé"})"));
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"source_company_id": "acme", "target_company_id": "default"})", 200,
       R"({"copied_suggestions":1,"copied_exclusions":1})"},
      {R"({"source_company_id": "acme", "target_company_id": "default", "kinds": []})", 200,
       R"({"copied_suggestions":0,"copied_exclusions":0})"},
      {R"({"source_company_id": "acme", "target_company_id": "default", "kinds": ["suggestion", "x"]})", 400,
       R"({"error":"onbekende kind 'x'","error_key":"error.validation","error_params":{}})"},
      {R"({"source_company_id": "acme", "target_company_id": "beta"})", 403,
       R"({"error":"error.access_denied.company","error_key":"error.access_denied","error_params":{}})"},
  };
  for (const Case& c : cases) {
    auto response = send("POST", "/copy-from-company?company_id=acme", bookkeeper_, c.body);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.body, c.answer) << c.body;
  }
  // The first copy and the suggestion copy before the unknown kind stayed.
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'default' AND prefix = '80'"), 2);
  EXPECT_EQ(count("account_exclusion_rules", "company_id = 'default'"), 1);
}

TEST_F(AccountRulesRoutesTest, PromoteToGlobal) {
  std::int64_t acme = company_suggestion("acme", "80");
  std::int64_t beta = company_suggestion("beta", "70");
  EXPECT_EQ(send("POST", "/promote-to-global", bookkeeper_, R"({"kind": "whatever", "rule_ids": []})").body,
            R"({"promoted":0})");
  auto plural =
      send("POST", "/promote-to-global", admin_, fmt::format(R"({{"kind": "suggestions", "rule_ids": [{}]}})", acme));
  EXPECT_EQ(plural.status, 400);
  EXPECT_EQ(error_text(plural), "onbekende rule-kind 'suggestions'");
  EXPECT_EQ(send("POST", "/promote-to-global", bookkeeper_,
                 fmt::format(R"({{"kind": "suggestion", "rule_ids": [{}]}})", acme))
                .status,
            403);
  auto promoted = send("POST", "/promote-to-global", admin_,
                       fmt::format(R"({{"kind": "suggestion", "rule_ids": [{}, {}, 1]}})", acme, beta));
  EXPECT_EQ(promoted.body, R"({"promoted":3})");
  EXPECT_EQ(count("account_suggestion_rules", "scope = 'company'"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
