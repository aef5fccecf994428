// One company's credentials never act on another company, wherever the request names it.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// SetUp makes two credentials that both belong to acme alone, a user's session and an API key. The
// tests send them through act(), which reduces each answer to a status and a text that can be
// compared in one line.
class CrossTenantTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    std::string clerk = add_user("acme-clerk", {{"acme", "Boekhouder"}}, {"acme"});
    session_ = session_header(add_session(clerk));
    std::string service = add_user("acme-shop", {{"acme", "Api"}}, {"acme"});
    // The key carries a company binding of its own, next to the companies of its user. The last
    // test leaves that binding empty.
    key_ = bearer(add_api_key(service, "acme"));
  }

  // The company the probe handler was allowed to act on, or the refusal.
  std::pair<int, std::string> act(const std::pair<std::string, std::string>& credential, std::string_view target,
                                  std::optional<std::string> body_company) {
    // Without a body company the request goes out with no body at all, which differs from naming
    // an empty one. The name is pasted into the JSON as it stands, so it must not hold quotes or
    // backslashes.
    http::Response response =
        body_company ? call_json("POST", target, {credential}, R"({"company_id":")" + *body_company + "\"}")
                     : call("POST", target, {credential});
    auto body = body_json(response);
    if (response.status == 200) return {200, body.find("company")->as_string()};
    // A refusal without a JSON error member becomes the empty string. That is how the tests tell
    // the gate's refusal, {403, ""}, from the handler's, which carries an error key.
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return {response.status, error ? error->as_string() : ""};
  }

  // Both hold a header as a name and value pair, ready to pass to call().
  std::pair<std::string, std::string> session_;
  std::pair<std::string, std::string> key_;
};

TEST_F(CrossTenantTest, ASessionOfCompanyACannotActOnCompanyB) {
  const std::pair<int, std::string> company_denied{403, "error.access_denied.company"};
  const std::pair<int, std::string> gate_denied{403, ""};
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=acme", std::nullopt),
            std::make_pair(200, std::string("acme")));
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=acme", "acme"), std::make_pair(200, std::string("acme")));
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=beta", std::nullopt), gate_denied);  // named in the query
  // The query names the caller's own company, so the gate lets the request through. The error key
  // shows that the handler judged the company in the body and did not settle for the one in the
  // query.
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=acme", "beta"), company_denied);     // named in the body
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=acme", " beta "), company_denied);
  // `default` is a company like the others here, not a fallback open to everyone.
  EXPECT_EQ(act(session_, "/api/v1/probe/company?company_id=acme", "default"), company_denied);
  // Under the paths the gate lets through whatever the company, the handler's check still holds.
  EXPECT_EQ(act(session_, "/api/v1/companies/probe/company?company_id=beta", std::nullopt), company_denied);
  EXPECT_EQ(act(session_, "/api/v1/auth/probe/company", "beta"), company_denied);
}

TEST_F(CrossTenantTest, AnApiKeyBoundToCompanyACannotActOnBOrOnDefault) {
  const std::pair<int, std::string> company_denied{403, "error.access_denied.company"};
  const std::pair<int, std::string> gate_denied{403, ""};
  EXPECT_EQ(act(key_, "/api/v1/probe/company?company_id=acme", std::nullopt), std::make_pair(200, std::string("acme")));
  EXPECT_EQ(act(key_, "/api/v1/probe/company?company_id=beta", std::nullopt), gate_denied);
  // Naming `default` in the query is stopped at the gate. The requests below without a query
  // company get past it and are refused by the handler instead.
  EXPECT_EQ(act(key_, "/api/v1/probe/company?company_id=default", std::nullopt), gate_denied);
  EXPECT_EQ(act(key_, "/api/v1/probe/company?company_id=acme", "beta"), company_denied);
  EXPECT_EQ(act(key_, "/api/v1/probe/company", "beta"), company_denied);
  EXPECT_EQ(act(key_, "/api/v1/probe/company", "default"), company_denied);
  EXPECT_EQ(act(key_, "/api/v1/probe/company", std::nullopt), company_denied);  // none named: `default`
  EXPECT_EQ(act(key_, "/api/v1/auth/probe/company", "beta"), company_denied);
}

TEST_F(CrossTenantTest, AKeyBoundToNoCompanyIsHeldToItsUsersCompanies) {
  std::string owner = add_user("acme-owner", {{"acme", "Boekhouder"}}, {"acme"});
  // An empty binding does not open every company: the key falls back to what its user may reach,
  // here acme only, and the gate and the handler refuse beta just as they do for a bound key.
  auto unbound = bearer(add_api_key(owner, ""));
  EXPECT_EQ(act(unbound, "/api/v1/probe/company?company_id=acme", "acme"), std::make_pair(200, std::string("acme")));
  EXPECT_EQ(act(unbound, "/api/v1/probe/company?company_id=beta", std::nullopt), std::make_pair(403, std::string()));
  EXPECT_EQ(act(unbound, "/api/v1/probe/company?company_id=acme", "beta"),
            std::make_pair(403, std::string("error.access_denied.company")));
}

}  // namespace
}  // namespace mendavor::api::testing
