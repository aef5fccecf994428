// A company id that no company has: every route that takes a company answers 404 "Company" to a
// caller who would reach a company of that id (an installation administrator), reads as well as
// writes, instead of reading empty books; anybody else keeps the 403 of a company they do not reach.
#include <gtest/gtest.h>

#include <set>

#include "api/route_list.h"
#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kNotFound =
    R"({"error":"Company 'bakery' not found","error_key":"error.not_found","error_params":{"entity":"Company","id":"bakery"}})";

class UnknownCompanyTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    bookkeeper_ = session_header(add_session(add_user("bob", {{"acme", "Boekhouder"}}, {"acme"})));
  }
  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> bookkeeper_;
};

TEST_F(UnknownCompanyTest, ReadsOfACompanyThatDoesNotExist) {
  const std::string_view targets[] = {
      "/api/v1/reports/trial-balance?company_id=bakery",
      "/api/v1/reports/profit-loss?company_id=bakery",
      "/api/v1/ledger?company_id=bakery",
      "/api/v1/journals?company_id=bakery",
      "/api/v1/vat/codes?company_id=bakery",
      "/api/v1/relations?company_id=bakery",
      "/api/v1/periods?company_id=bakery",
      "/api/v1/groups/list?company_id=bakery",
      "/api/v1/settings?company_id=bakery",
      "/api/v1/exports/csv/relations?company_id=bakery",
  };
  const std::string key = add_api_key("user-admin", "");
  for (std::string_view target : targets) {
    SCOPED_TRACE(target);
    auto admin = call("GET", target, {admin_});
    EXPECT_EQ(admin.status, 404);
    EXPECT_EQ(admin.body, kNotFound);
    EXPECT_EQ(call("GET", target, {bearer(key)}).body, kNotFound);  // the administrator's key bound to none
    auto other = call("GET", target, {bookkeeper_});
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.body, "");
    // The company that exists is read as before.
    std::string existing(target);
    existing.replace(existing.find("bakery"), 6, "acme");
    EXPECT_EQ(call("GET", existing, {admin_}).status, 200) << existing;
  }
  // The caller's own keys: none in a company they do not reach, not found where they would reach it.
  EXPECT_EQ(call("GET", "/api/v1/groups/my-permissions?company_id=bakery", {admin_}).body, kNotFound);
  EXPECT_EQ(call("GET", "/api/v1/groups/my-permissions?company_id=bakery", {bookkeeper_}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/groups/my-permissions?company_id=acme", {admin_}).status, 200);
}

// No GET route answers 200 to an administrator for a company that does not exist, except those that
// take no company at all.
TEST_F(UnknownCompanyTest, NoReadRouteServesACompanyThatDoesNotExist) {
  // The installation's own records, shared by every company, and the caller's own.
  const std::set<std::string> takes_no_company = {
      "/api/v1/auth/api-keys",
      "/api/v1/auth/check",
      "/api/v1/auth/me",
      "/api/v1/auth/mode",
      "/api/v1/auth/needs-setup",
      "/api/v1/auth/users",
      "/api/v1/bank/profiles",
      "/api/v1/coa-templates",
      "/api/v1/companies",
      "/api/v1/companies/backup",
      "/api/v1/companies/backup-sql",
      "/api/v1/companies/dashboard",
      "/api/v1/currency/currencies",
      "/api/v1/currency/providers",
      "/api/v1/currency/rates",
      "/api/v1/exports/csv/currencies",
      "/api/v1/exports/csv/exchange-rates",
      "/api/v1/groups/permissions",
      "/api/v1/integrations/catalog",
      "/api/v1/integrations/providers",
      "/api/v1/monitor/status",
      "/api/v1/oauth/providers",
      "/api/v1/ocr/status",
      "/api/v1/settings/backup/download",
      "/api/v1/settings/backup/list",
      "/api/v1/settings/version",
      "/api/v1/settings/version-check",
  };
  // The scenario list names its company `parent_company_id`.
  EXPECT_EQ(call("GET", "/api/v1/scenarios?parent_company_id=bakery", {admin_}).body, kNotFound);
  Router router;
  mount_api_routes(router);
  const json::Value routes = route_list(router);
  std::vector<std::string> served;
  for (const json::Value& route : routes.as_array()) {
    const std::string path = route.find("path")->as_string();
    if (route.find("method")->as_string() != "GET" || path.find('{') != std::string::npos) continue;
    if (route.find("public")->as_bool() || takes_no_company.contains(path) || path == "/api/v1/scenarios") continue;
    auto answer = call("GET", path + "?company_id=bakery", {admin_});
    if (answer.status == 200) served.push_back(path);
  }
  EXPECT_EQ(served, std::vector<std::string>{});
}

}  // namespace
}  // namespace mendavor::api::testing
