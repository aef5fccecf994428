// Country profiles: the table, the normalisation of the stored code, and the route that answers a
// company's profile with the countries a client may offer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/api_fixture.h"
#include "api/routes/settings/country_profile.h"

namespace mendavor::api::testing {
namespace {

struct ProfileCase {
  std::string_view value;
  std::string_view code;
  std::string_view name;
  std::string_view currency;
  std::string_view locale;
  std::string_view tax;
  std::string_view audit;
  std::string_view audit_status;
  std::size_t legal_forms;
  std::string_view preset;
};

TEST(CountryProfiles, EveryCodeGivesItsRowAnyOtherTextTheFallback) {
  const ProfileCase cases[] = {
      {"NL", "NL", "Nederland", "EUR", "nl-NL", "nl_ob", "xaf_3_2", "production", 9, "nl_decimaalstelsel"},
      {"be", "BE", "België", "EUR", "nl-BE", "be_btw", "none", "planned", 5, "be_mar"},
      {" de ", "DE", "Deutschland", "EUR", "de-DE", "de_ustva", "gobd", "planned", 8, "de_skr03"},
      {"\xE3\x80\x80"
       "fr\xC2\xA0",
       "FR", "France", "EUR", "fr-FR", "fr_tva", "fec", "planned", 7, "fr_pcg"},
      {"gb", "GB", "United Kingdom", "GBP", "en-GB", "uk_vat", "none", "planned", 5, "uk_generic"},
      {"uk", "GB", "United Kingdom", "GBP", "en-GB", "uk_vat", "none", "planned", 5, "uk_generic"},
      {"Us", "US", "United States", "USD", "en-US", "us_sales_tax", "none", "planned", 6, "us_gaap"},
      {"nld", "NLD", "NLD", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
      {"", "", "", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
      {"\xC3\x9F", "SS", "SS", "EUR", "en-GB", "none", "none", "none", 0, "generic"},  // full case mapping
      {"n l", "N L", "N L", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.value);
    auto profile = settings::country_profile(c.value);
    EXPECT_EQ(profile.country_code, c.code);
    EXPECT_EQ(profile.country_name, c.name);
    EXPECT_EQ(profile.currency, c.currency);
    EXPECT_EQ(profile.locale_default, c.locale);
    EXPECT_EQ(profile.tax_module, c.tax);
    EXPECT_EQ(profile.tax_module_status, c.code == "NL" ? "production" : c.tax == "none" ? "none" : "planned");
    EXPECT_EQ(profile.audit_export, c.audit);
    EXPECT_EQ(profile.audit_export_status, c.audit_status);
    EXPECT_EQ(profile.legal_forms.size(), c.legal_forms);
    EXPECT_EQ(profile.account_code_preset, c.preset);
  }
  EXPECT_EQ(settings::country_profile("nl").legal_forms,
            (std::vector<std::string>{"eenmanszaak", "vof", "maatschap", "cv", "bv", "nv", "stichting", "vereniging",
                                      "cooperatie"}));
}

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

  // An empty company_id is a company of its own name, falling back to default's row.
  body = profile("?company_id=");
  EXPECT_EQ(body.find("company_id")->as_string(), "");
  EXPECT_EQ(body.find("active_country_code")->as_string(), " DE ");

  set_country("default", "");
  body = profile();
  EXPECT_EQ(body.find("active_country_code")->as_string(), "");
  EXPECT_EQ(body.find("profile")->find("country_code")->as_string(), "");
  EXPECT_EQ(body.find("profile")->find("account_code_preset")->as_string(), "generic");
}

}  // namespace
}  // namespace mendavor::api::testing
