// The settings of a company under /api/v1/settings: the list with its fallback to company
// `default`, the single reads, the save with its company and administrator checks, and secrets
// that are stored sealed and never shown.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/api_fixture.h"
#include "secrets/secrets.h"

namespace mendavor::api::testing {
namespace {

class SettingsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    keeper_ = session_header(add_session(add_user("keeper", {{"default", "Boekhouder"}})));
    // A small, known set of rows instead of the seeded ones.
    ASSERT_TRUE(pool().execute("DELETE FROM settings"));
    ASSERT_TRUE(
        pool().execute_batch("INSERT INTO settings (company_id, key, value, description) VALUES "
                             "('default', 'smtp_port', '587', 'SMTP port'), ('default', 'b_shared', 'D', 'shared'), "
                             "('default', 'a_both', 'D', 'from default'), ('acme', 'a_both', 'A', NULL), "
                             "('acme', 'c_acme', 'A', NULL), ('acme', 'C_upper', 'A', 'upper');"));
  }

  http::Response get(std::string_view target) { return call("GET", target, {admin_}); }
  http::Response save(std::string_view body, const std::pair<std::string, std::string>& who,
                      std::string_view target = "/api/v1/settings") {
    return call_json("POST", target, {who}, std::string(body));
  }
  std::string stored(std::string_view company, std::string_view key) {
    auto row = pool().fetch_optional("SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company, key});
    EXPECT_TRUE(row);
    return row && *row ? (*row)->lenient_text("value").value_or("(not text)") : "(no row)";
  }

  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> keeper_;
};

TEST_F(SettingsTest, TheListGivesDefaultsRowsOrTheCompanysMergedWithThemByKeyBytes) {
  constexpr std::string_view kDefaultList =
      R"({"items":[{"key":"a_both","value":"D","description":"from default"},)"
      R"({"key":"b_shared","value":"D","description":"shared"},{"key":"smtp_port","value":"587","description":"SMTP port"}]})";
  EXPECT_EQ(get("/api/v1/settings").body, kDefaultList);
  EXPECT_EQ(get("/api/v1/settings?company_id=default").body, kDefaultList);
  // acme's value wins, its NULL description falls back to default's; upper case sorts first.
  EXPECT_EQ(get("/api/v1/settings?company_id=acme").body,
            R"({"items":[{"key":"C_upper","value":"A","description":"upper"},)"
            R"({"key":"a_both","value":"A","description":"from default"},)"
            R"({"key":"b_shared","value":"D","description":"shared"},{"key":"c_acme","value":"A","description":null},)"
            R"({"key":"smtp_port","value":"587","description":"SMTP port"}]})");
}

TEST_F(SettingsTest, AKeyInTheQueryOrTheSingleReadGivesOneValue) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/api/v1/settings?company_id=acme&key=smtp_port", R"({"key":"smtp_port","value":"587"})"},
      {"/api/v1/settings?company_id=acme&key=a_both", R"({"key":"a_both","value":"A"})"},
      {"/api/v1/settings?key=nobody", R"({"key":"nobody","value":""})"},
      {"/api/v1/settings?key=", R"({"key":"","value":""})"},
      {"/api/v1/settings/get", R"({"key":"","value":""})"},
      {"/api/v1/settings/get?company_id=acme&key=c_acme", R"({"key":"c_acme","value":"A"})"},
      {"/api/v1/settings/get?company_id=beta&key=b_shared", R"({"key":"b_shared","value":"D"})"},
  };
  for (const auto& [target, body] : cases) {
    auto response = get(target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_EQ(response.body, body) << target;
  }
  EXPECT_EQ(get("/api/v1/settings/get?company_id=nope&key=b_shared").status, 404);  // no such company
  auto twice = get("/api/v1/settings/get?key=a&key=b");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.headers.get("content-type"), "text/plain; charset=utf-8");
}

TEST_F(SettingsTest, SecretsAreStoredSealedAndNeverShown) {
  EXPECT_EQ(save(R"({"key":"smtp_password","value":"geheim"})", admin_).body,
            R"({"status":"saved","key":"smtp_password"})");
  EXPECT_TRUE(stored("default", "smtp_password").starts_with("enc:v1:"));
  auto opened = secrets::read_secret_setting(pool(), state_.integrations->master_key, "default", "smtp_password");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "geheim");

  EXPECT_NE(get("/api/v1/settings").body.find(R"({"key":"smtp_password","value":"","description":null})"),
            std::string::npos);
  EXPECT_EQ(get("/api/v1/settings?key=smtp_password").body, R"({"key":"smtp_password","value":""})");
  EXPECT_EQ(get("/api/v1/settings/get?key=smtp_password").body, R"({"key":"smtp_password","value":""})");
  // Older rows in plain text are not shown either.
  set("kvk_api_key", "plain-key");
  EXPECT_EQ(get("/api/v1/settings/get?company_id=acme&key=kvk_api_key").body, R"({"key":"kvk_api_key","value":""})");
  // An empty secret stays empty: an unset password.
  EXPECT_EQ(save(R"({"key":"backup_encryption_password","value":""})", admin_).status, 200);
  EXPECT_EQ(stored("default", "backup_encryption_password"), "");
}

TEST_F(SettingsTest, TheMasterKeyIsNeverStored) {
  auto refused = save(R"({"key":"integrations_master_key","value":"AAAA"})", admin_);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.settings.master_key_external");
  EXPECT_EQ(error_key(save(R"({"key":"integrations_master_key","value":"AAAA"})", keeper_)), "error.access_denied");
  EXPECT_EQ(stored("default", "integrations_master_key"), "(no row)");
}

TEST_F(SettingsTest, TheBodysCompanyThenTheQuerysThenDefaultIsWritten) {
  struct Case {
    std::string_view target;
    std::string_view body;
    std::string_view company;
    std::string_view key;
  };
  const Case cases[] = {
      {"/api/v1/settings", R"({"company_id":" acme ","key":"company_name","value":"v"})", "acme", "company_name"},
      {"/api/v1/settings?company_id=acme", R"({"company_id":"  ","key":"company_kvk","value":"v"})", "acme",
       "company_kvk"},
      {"/api/v1/settings?company_id=%20beta", R"({"key":"company_vat","value":"v"})", "beta", "company_vat"},
      {"/api/v1/settings?company_id=", R"({"company_id":"","key":"company_iban","value":"v"})", "default",
       "company_iban"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(save(c.body, admin_, c.target).status, 200) << c.body;
    EXPECT_EQ(stored(c.company, c.key), "v") << c.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE value = 'v'"), 4);
  // A company that does not exist gets no row.
  auto unknown = save(R"({"company_id":"nope","key":"memo_journal","value":"v"})", admin_);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'memo_journal' AND value = 'v'"), 0);
}

TEST_F(SettingsTest, ASaveReplacesTheWholeRowAndStoresAFreeTextUnchanged) {
  ASSERT_EQ(save(R"({"key":"community_label","value":"","description":"new"})", admin_).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE company_id = 'default' AND key = 'community_label' "
                  "AND value = '' AND description = 'new'"),
            1);
  ASSERT_EQ(save(R"({"key":"community_label","value":" x\ny "})", admin_).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE company_id = 'default' AND key = 'community_label' "
                  "AND value = ' x' || char(10) || 'y ' AND description IS NULL"),
            1);
  EXPECT_EQ(save(R"({"key":"community_label"})", admin_).status, 422);
  EXPECT_EQ(save(R"({"key":"community_label","value":1})", admin_).status, 422);
}

TEST_F(SettingsTest, InstallationWideKeysNeedAdminSettingsTheOthersLedgerManage) {
  auto refused = save(R"({"key":"smtp_host","value":"x"})", keeper_);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body,
            R"({"error":"error.access_denied.admin_only","error_key":"error.access_denied","error_params":{}})");
  EXPECT_EQ(stored("default", "smtp_host"), "(no row)");
  // "smtp" is no installation key (those start "smtp_"): it is refused as a key nothing reads.
  EXPECT_EQ(error_key(save(R"({"key":"smtp","value":"x"})", keeper_)), "error.settings.unknown_key");
  EXPECT_EQ(save(R"({"key":"default_currency","value":"USD"})", keeper_).status, 200);
  for (std::string_view key : {"update_check_url", "public_base_url", "document_storage_path", "browser_path2"}) {
    EXPECT_EQ(save(fmt::format(R"({{"key":"{}","value":"x"}})", key), keeper_).status, 403) << key;
    EXPECT_EQ(stored("default", key), "(no row)") << key;
  }
  // A client of the company may not change its settings at all.
  auto client = session_header(add_session(add_user("client", {{"default", "Klant"}})));
  EXPECT_EQ(error_key(save(R"({"key":"default_currency","value":"GBP"})", client)), "error.permission_denied");
  EXPECT_EQ(stored("default", "default_currency"), "USD");
}

}  // namespace
}  // namespace mendavor::api::testing
