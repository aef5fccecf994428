// The chart-of-accounts template routes: list, detail and apply, in-process, with the built-in
// catalogue and a local template folder beside the test database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class CoaTemplatesRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const char* saved = std::getenv("DATABASE_URL");
    if (saved) saved_url_ = saved;
    // The local template folder is the `templates` folder beside the database file.
    ::setenv("DATABASE_URL", ("sqlite:" + database_path().string()).c_str(), 1);
    admin_ = add_session(add_user("admin", {{"default", "Admin"}}));
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('nieuw', 'Nieuw')"));
  }
  void TearDown() override {
    if (saved_url_) {
      ::setenv("DATABASE_URL", saved_url_->c_str(), 1);
    } else {
      ::unsetenv("DATABASE_URL");
    }
    ApiTest::TearDown();
  }

  void local_template(const std::string& file, std::string_view text) {
    std::filesystem::create_directories(dir_ / "templates");
    std::ofstream(dir_ / "templates" / file, std::ios::binary) << text;
  }

  http::Response get(const std::string& target, const std::string& session) {
    return call("GET", "/api/v1/coa-templates" + target, {session_header(session)});
  }
  // `query` names the company the authentication layer checks; the route acts on the body's.
  http::Response apply(std::string body, const std::string& session, std::string_view query = "") {
    return call_json("POST", "/api/v1/coa-templates/apply" + std::string(query), {session_header(session)},
                     std::move(body));
  }
  std::int64_t count(std::string_view table, std::string_view company) {
    return pool().fetch_int(fmt::format("SELECT COUNT(*) FROM {} WHERE company_id = ?1", table), {company}).value();
  }

  std::optional<std::string> saved_url_;
  std::string admin_;
};

constexpr std::string_view kLocalTemplate = R"({"schema_version": "1.0", "id": "algemeen",
  "name": {"nl": "Eigen"}, "description": {"nl": "Lokaal"}, "country": "nl", "branches": null,
  "accounts": [], "journals": []})";

TEST_F(CoaTemplatesRoutesTest, ListAnswersSummariesFilteredByCountry) {
  auto all = get("", admin_);
  ASSERT_EQ(all.status, 200) << all.body;
  json::Value body = body_json(all);
  const auto& items = body.find("items")->as_array();
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[9].find("id")->as_string(), "zzp-dienst");
  std::string first = json::to_string(items[0]);
  EXPECT_EQ(first.substr(0, first.find(R"(,"branches")")),
            R"({"id":"algemeen","name":{"nl":"Algemeen","en":"General","de":"Allgemein","fr":"Général"},)"
            R"("description":{"nl":"Generiek MKB-rekeningschema. Goed startpunt als geen branche-template precies )"
            R"(past — kies een specifiekere template als die bestaat.","en":"Generic SME chart of accounts. Good )"
            R"(starting point when no industry template fits — pick a more specific template if available."},)"
            R"("icon":"📦","country":"NL","tax_year_min":2024)");
  EXPECT_NE(first.find(R"("account_count":47,"journal_count":4})"), std::string::npos);

  struct Case {
    std::string query;
    std::size_t count;
  };
  const Case cases[] = {{"?country=nl", 10}, {"?country=NL", 10}, {"?country=", 0}, {"?country=BE", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(body_json(get(c.query, admin_)).find("items")->as_array().size(), c.count) << c.query;
  }
  EXPECT_EQ(get("?country=NL&country=NL", admin_).status, 400);
}

TEST_F(CoaTemplatesRoutesTest, ALocalTemplateIsListedShownAndAppliedInPlaceOfTheBuiltIn) {
  local_template("mijn.json", std::string(kLocalTemplate).replace(kLocalTemplate.find(R"("branches": null,)"), 17, ""));
  json::Value list = body_json(get("?country=NL", admin_));
  const json::Value& first = list.find("items")->as_array()[0];
  EXPECT_EQ(json::to_string(first),
            R"({"id":"algemeen","name":{"nl":"Eigen"},"description":{"nl":"Lokaal"},"icon":null,"country":"nl",)"
            R"("tax_year_min":null,"branches":[],"account_count":0,"journal_count":0})");
  EXPECT_EQ(get("/algemeen", admin_).body,
            R"({"schema_version":"1.0","id":"algemeen","name":{"nl":"Eigen"},"description":{"nl":"Lokaal"},)"
            R"("country":"nl","branches":[],"accounts":[],"journals":[],"default_widgets":[]})");
  auto applied = apply(R"({"company_id": "nieuw", "template_id": "algemeen"})", admin_);
  EXPECT_EQ(applied.body,
            R"({"status":"applied","template_id":"algemeen","result":{"accounts_created":0,)"
            R"("accounts_skipped_existing":0,"journals_created":0,"journals_skipped_existing":0,"vat_codes_created":0,)"
            R"("vat_codes_skipped_existing":0,"default_widgets":[]}})");
}

TEST_F(CoaTemplatesRoutesTest, DetailMatchesIdsExactly) {
  auto zzp = get("/zzp-dienst", admin_);
  ASSERT_EQ(zzp.status, 200);
  EXPECT_EQ(zzp.body.find(R"("extends")"), std::string::npos);
  EXPECT_EQ(body_json(zzp).find("accounts")->as_array().size(), 39u);

  auto capital = get("/Algemeen", admin_);
  EXPECT_EQ(capital.status, 404);
  EXPECT_EQ(capital.body, R"({"error":"coa-template 'Algemeen' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"coa-template","id":"Algemeen"}})");
  EXPECT_EQ(get("/%20algemeen", admin_).status, 404);
}

TEST_F(CoaTemplatesRoutesTest, ApplyCreatesWhatIsMissingOnce) {
  auto first = apply(R"({"company_id": "nieuw", "template_id": "zzp-dienst"})", admin_);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(
      first.body,
      R"({"status":"applied","template_id":"zzp-dienst","result":{"accounts_created":39,)"
      R"("accounts_skipped_existing":0,"journals_created":4,"journals_skipped_existing":0,)"
      R"("vat_codes_created":4,"vat_codes_skipped_existing":0,"default_widgets":["stats","missing-bookings","liquidity-forecast","monthly-trend","ob-deadline",)"
      R"("quick-actions"]}})");
  EXPECT_EQ(count("ledger_accounts", "nieuw"), 39);

  json::Value again = body_json(apply(R"(["nieuw", "zzp-dienst"])", admin_));
  EXPECT_EQ(
      json::to_string(*again.find("result")),
      R"({"accounts_created":0,"accounts_skipped_existing":39,"journals_created":0,)"
      R"("journals_skipped_existing":4,"vat_codes_created":0,"vat_codes_skipped_existing":4,"default_widgets":["stats","missing-bookings","liquidity-forecast",)"
      R"("monthly-trend","ob-deadline","quick-actions"]})");
}

TEST_F(CoaTemplatesRoutesTest, ApplySelectionAndCompanyDefaults) {
  struct Case {
    std::string body;
    std::string company;
    std::uint64_t accounts;
  };
  const Case cases[] = {
      {R"({"company_id": "nieuw", "template_id": "zorg", "selected_account_ids": []})", "nieuw", 0},
      {R"({"company_id": "nieuw", "template_id": "zorg", "selected_account_ids": ["10000", "x", "10000"]})", "nieuw",
       1},
      {R"({"company_id": "nieuw", "template_id": "zorg", "selected_account_ids": null})", "nieuw", 36},
      {R"({"company_id": "   ", "template_id": "zorg"})", "default", 36},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pool().execute("DELETE FROM ledger_accounts"));
    ASSERT_TRUE(pool().execute("DELETE FROM journals"));
    auto response = apply(c.body, admin_);
    ASSERT_EQ(response.status, 200) << c.body << response.body;
    json::Value result = *body_json(response).find("result");
    EXPECT_EQ(result.find("accounts_created")->as_u64(), c.accounts) << c.body;
    EXPECT_EQ(result.find("journals_created")->as_u64(), 4u) << c.body;
    EXPECT_EQ(count("ledger_accounts", c.company), static_cast<std::int64_t>(c.accounts)) << c.body;
  }
}

TEST_F(CoaTemplatesRoutesTest, ApplyRefusals) {
  std::string acme_only = add_session(add_user("boekhouder", {{"acme", "Boekhouder"}}, {"acme"}));
  // The company check comes before the template lookup.
  auto denied = apply(R"({"company_id": "beta", "template_id": "nope"})", acme_only, "?company_id=acme");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body, R"({"error":"error.access_denied.company","error_key":"error.access_denied",)"
                         R"("error_params":{}})");
  EXPECT_EQ(apply(R"({"company_id": "acme", "template_id": "nope"})", acme_only, "?company_id=acme").status, 404);

  auto missing = apply(R"({"company_id": "acme"})", acme_only, "?company_id=acme");
  EXPECT_EQ(missing.status, 422);
  EXPECT_EQ(
      missing.body,
      "Failed to deserialize the JSON body into the target type: missing field `template_id` at line 1 column 22");

  // A company that does not exist is refused before anything is written.
  auto unknown = apply(R"({"company_id": "geen", "template_id": "bouw"})", admin_);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(json::to_string(*body_json(unknown).find("error_params")), R"({"entity":"Company","id":"geen"})");
  EXPECT_EQ(count("journals", "geen"), 0);

  // A local template whose second account the table refuses: its journals do not stay either.
  local_template("kapot.json", R"({"schema_version": "1.0", "id": "kapot", "name": {"nl": "K"},
    "description": {"nl": "K"}, "country": "NL", "journals": [{"id": "MEMO", "description": "M",
    "journal_type": "Memorial"}], "accounts": [{"id": "1", "description": {"nl": "a"}, "account_type": "Balance"},
    {"id": "2", "description": {"nl": "b"}, "account_type": "balance"}]})");
  EXPECT_EQ(apply(R"({"company_id": "nieuw", "template_id": "kapot"})", admin_).status, 400);
  EXPECT_EQ(count("journals", "nieuw"), 0);
  EXPECT_EQ(count("ledger_accounts", "nieuw"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
