// The route that answers a company's country profile with the countries a client may offer (the
// table itself is tested in tests/settings/).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/api_fixture.h"

namespace mendavor::api::testing {
namespace {

class CountryProfileRouteTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    user_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  json::Value profile(std::string_view query = "") {
    auto answer = call("GET", fmt::format("/api/v1/settings/country-profile{}", query), {user_});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return body_json(answer);
  }
  void set_country(std::string_view company, std::string_view value) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, 'country_code', ?2)", {company, value}));
  }
  std::pair<std::string, std::string> user_;
};

TEST_F(CountryProfileRouteTest, TheSeededCompanyAnswersTheDutchProfileAndTheAvailableCountries) {
  auto answer = call("GET", "/api/v1/settings/country-profile", {user_});
  EXPECT_EQ(answer.body,
            R"({"company_id":"default","active_country_code":"NL","profile":{"country_code":"NL",)"
            R"("country_name":"Nederland","currency":"EUR","locale_default":"nl-NL","tax_module":"nl_ob",)"
            R"("tax_module_status":"production","audit_export":"xaf_3_2","audit_export_status":"production",)"
            R"("legal_forms":["eenmanszaak","vof","maatschap","cv","bv","nv","stichting","vereniging","cooperatie"],)"
            R"("account_code_preset":"nl_decimaalstelsel"},"available":[{"code":"NL","name":"Nederland",)"
            R"("status":"production"},{"code":"BE","name":"België","status":"planned"},{"code":"DE",)"
            R"("name":"Deutschland","status":"planned"},{"code":"FR","name":"France","status":"planned"},)"
            R"({"code":"GB","name":"United Kingdom","status":"planned"},{"code":"US","name":"United States",)"
            R"("status":"planned"}]})");
  // Without any row the country is NL.
  ASSERT_TRUE(pool().execute("DELETE FROM settings WHERE key = 'country_code'"));
  EXPECT_EQ(json::to_string(profile()), answer.body);
}

TEST_F(CountryProfileRouteTest, TheCompanysValueIsUpperCasedUntrimmedAndFallsBackToDefaults) {
  set_country("default", " de ");
  auto body = profile("?company_id=acme&key=ignored");
  EXPECT_EQ(body.find("company_id")->as_string(), "acme");
  EXPECT_EQ(body.find("active_country_code")->as_string(), " DE ");
  EXPECT_EQ(body.find("profile")->find("account_code_preset")->as_string(), "de_skr03");

  set_country("acme", "uk");
  body = profile("?company_id=acme");
  EXPECT_EQ(body.find("active_country_code")->as_string(), "UK");
  EXPECT_EQ(body.find("profile")->find("country_code")->as_string(), "GB");

  // An empty company_id is a company of its own name, and no company has it.
  EXPECT_EQ(call("GET", "/api/v1/settings/country-profile?company_id=", {user_}).status, 404);

  set_country("default", "");
  body = profile();
  EXPECT_EQ(body.find("active_country_code")->as_string(), "");
  EXPECT_EQ(body.find("profile")->find("country_code")->as_string(), "");
  EXPECT_EQ(body.find("profile")->find("account_code_preset")->as_string(), "generic");
}

}  // namespace
}  // namespace mendavor::api::testing
