// The access rules that hold whatever a route checks itself: an API key bound to a company reaches
// it only while its user does, and holds at most its user's keys there; the read-only rule is
// decided in the company a write acts on; the annual report's layout and texts take the office's
// key; a company's settings are read only by those who reach that company. Each case is the
// request, its refusal, and a read-back that nothing changed. The rules themselves, and how they
// follow a changed company list or membership, are tested on users/access_rules.h in tests/users/.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kAcmeBooking =
    R"({"company_id":"acme","id":0,"journal_id":"INK","description":"Huur","period_number":3,"fiscal_year":2024,)"
    R"("date":"2024-03-05","lines":[)"
    R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"10.00","debit_credit":"Debit"},)"
    R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"10.00","debit_credit":"Credit"}]})";

// The reads of acme by the shop's key that stop once the shop's user leaves acme.
constexpr std::string_view kAcmeReads[] = {
    "/api/v1/transactions?company_id=acme", "/api/v1/reports/trial-balance?company_id=acme",
    "/api/v1/exports/full?company_id=acme", "/api/v1/xaf/export?company_id=acme&year=2024",
    "/api/v1/settings?company_id=acme",     "/api/v1/settings/get?company_id=acme&key=currency",
};

enum class Actor {
  ShopKey,       // a key bound to acme whose user (Api of acme) was then moved from acme to beta
  RobotKey,      // a key bound to acme whose user is still listed there but no longer in its Api group
  AcmeKey,       // a key bound to acme whose user is an Api member of acme
  DefaultKey,    // a key bound to default whose user is an Api member of default
  Client,        // a session of a Klant member of default
  ReadOnly,      // a session of a Readonly member of default
  SplitSession,  // a session of a user read-only in acme and Boekhouder in beta
};

struct Case {
  std::string_view finding;
  Actor actor;
  std::string_view method;
  std::string_view target;
  std::string_view body;  // empty: none
  int status;
  std::string_view error;      // the JSON `error`; "" for a bare status
  std::string_view read_back;  // SQL whose answer must not change; "" for a read
};

const Case kCases[] = {
    // A key whose user left its company.
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[0], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[1], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[2], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[3], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[4], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "GET", kAcmeReads[5], "", 403, "", ""},
    {"key after removal", Actor::ShopKey, "POST", "/api/v1/journals/book?company_id=acme", kAcmeBooking, 403, "",
     "SELECT COUNT(*) FROM transactions"},
    // A key holds no more than its user's current keys in its company.
    {"key after leaving the group", Actor::RobotKey, "POST", "/api/v1/journals/book?company_id=acme", kAcmeBooking, 400,
     "error.permission_denied", "SELECT COUNT(*) FROM transactions"},
    // The annual report's layout and texts need ledger.manage.
    {"layout by a client", Actor::Client, "POST", "/api/v1/annual-report/texts?company_id=default",
     R"({"company_id":"default","key":"toelichting","value":"Gewijzigd"})", 400, "error.permission_denied",
     "SELECT COUNT(*) FROM annual_report_texts"},
    {"layout by an API key", Actor::DefaultKey, "POST", "/api/v1/annual-report/sections?company_id=default",
     R"({"company_id":"default","parent":"balance_assets","label":"Nieuw"})", 400, "error.permission_denied",
     "SELECT COUNT(*) FROM annual_report_sections"},
    {"layout by a read-only member", Actor::ReadOnly, "POST",
     "/api/v1/annual-report/apply-template?company_id=default&legal_form=bv", "", 403, "",
     "SELECT COUNT(*) FROM annual_report_sections"},
    {"layout by an API key", Actor::DefaultKey, "POST", "/api/v1/annual-report/auto-assign-mappings?company_id=default",
     R"({"company_id":"default"})", 400, "error.permission_denied",
     "SELECT COUNT(*) FROM annual_report_section_accounts"},
    // The read-only rule is decided in the company acted on, named in the query or in the body.
    {"read-only in the company acted on", Actor::SplitSession, "POST", "/api/v1/journals/book?company_id=acme",
     kAcmeBooking, 403, "", "SELECT COUNT(*) FROM transactions"},
    {"read-only in the company acted on", Actor::SplitSession, "POST", "/api/v1/journals/book?company_id=beta",
     kAcmeBooking, 403, "error.access_denied.read_only", "SELECT COUNT(*) FROM transactions"},
    {"read-only in the company acted on", Actor::SplitSession, "POST", "/api/v1/annual-report/texts?company_id=beta",
     R"({"company_id":"acme","key":"toelichting","value":"Gewijzigd"})", 403, "error.access_denied.read_only",
     "SELECT COUNT(*) FROM annual_report_texts"},
    // A company's settings are read by those who reach it; none named is `default`.
    {"settings of default", Actor::AcmeKey, "GET", "/api/v1/settings", "", 403, "error.access_denied.company", ""},
    {"settings of default", Actor::AcmeKey, "GET", "/api/v1/settings/get?key=currency", "", 403,
     "error.access_denied.company", ""},
    {"settings of default", Actor::AcmeKey, "GET", "/api/v1/settings/country-profile", "", 403,
     "error.access_denied.company", ""},
    {"settings of default", Actor::AcmeKey, "GET", "/api/v1/settings?company_id=default", "", 403, "", ""},
};

class AccessRulesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1600", "4000"});
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    credentials_ = {
        bearer(add_api_key(add_user("shop", {{"acme", "Api"}}, {"acme"}), "acme")),
        bearer(add_api_key(add_user("robot", {{"acme", "Api"}}, {"acme"}), "acme")),
        bearer(add_api_key(add_user("acme-api", {{"acme", "Api"}}, {"acme"}), "acme")),
        bearer(add_api_key(add_user("default-api", {{"default", "Api"}}), "default")),
        session_header(add_session(add_user("client", {{"default", "Klant"}}))),
        session_header(add_session(add_user("reader", {{"default", "Readonly"}}))),
        session_header(
            add_session(add_user("split", {{"acme", "Readonly"}, {"beta", "Boekhouder"}}, {"acme", "beta"}))),
    };
  }

  const std::pair<std::string, std::string>& as(Actor actor) const {
    return credentials_[static_cast<std::size_t>(actor)];
  }

  http::Response send(Actor actor, std::string_view method, std::string_view target, std::string_view body) {
    if (body.empty()) return call(method, target, {as(actor)});
    return call_json(method, target, {as(actor)}, std::string(body));
  }

  // The administrator moves the shop's user from acme to beta and takes the robot's user out of
  // acme's groups, through the routes an office uses.
  void change_memberships() {
    auto moved =
        call_json("PUT", "/api/v1/auth/users/companies", {admin_}, R"({"user_id":"user-shop","companies":["beta"]})");
    ASSERT_EQ(moved.status, 200) << moved.body;
    auto ungrouped = call_json("PUT", "/api/v1/auth/users/groups", {admin_},
                               R"({"user_id":"user-robot","company_id":"acme","groups":[]})");
    ASSERT_EQ(ungrouped.status, 200) << ungrouped.body;
  }

  std::string read_back(std::string_view sql) {
    auto value = pool().fetch_int(sql);
    return value ? std::to_string(*value) : "failed: " + value.error().message();
  }

  static std::string error_of(const http::Response& response) {
    if (response.body.empty()) return "";
    auto body = body_json(response);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return error && error->is_string() ? error->as_string() : "not a JSON error: " + response.body;
  }

  std::pair<std::string, std::string> admin_;
  std::vector<std::pair<std::string, std::string>> credentials_;
};

TEST_F(AccessRulesTest, EachRefusalAnswersItsStatusAndTextAndChangesNothing) {
  change_memberships();
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("{}: {} {}", c.finding, c.method, c.target));
    const std::string before = c.read_back.empty() ? "" : read_back(c.read_back);
    auto response = send(c.actor, c.method, c.target, c.body);
    EXPECT_EQ(response.status, c.status) << response.body;
    EXPECT_EQ(error_of(response), c.error);
    if (!c.read_back.empty()) EXPECT_EQ(read_back(c.read_back), before);
  }
}

// The same calls succeed for the callers the rules leave alone, so the refusals above come from
// the rules and not from the requests.
TEST_F(AccessRulesTest, TheSameRequestsPassWhereTheRulesAllowThem) {
  for (std::string_view target : kAcmeReads) {
    SCOPED_TRACE(target);
    auto read = send(Actor::ShopKey, "GET", target, "");
    EXPECT_EQ(read.status, 200) << read.body;
  }
  EXPECT_EQ(send(Actor::RobotKey, "POST", "/api/v1/journals/book?company_id=acme", kAcmeBooking).status, 200);
  EXPECT_EQ(send(Actor::AcmeKey, "GET", "/api/v1/settings?company_id=acme", "").status, 200);
  EXPECT_EQ(send(Actor::AcmeKey, "GET", "/api/v1/settings/country-profile?company_id=acme", "").status, 200);

  // The user read-only in acme keeps the books of beta.
  std::string beta_booking(kAcmeBooking);
  beta_booking.replace(beta_booking.find("acme"), 4, "beta");
  auto booked = send(Actor::SplitSession, "POST", "/api/v1/journals/book?company_id=beta", beta_booking);
  EXPECT_EQ(booked.status, 200) << booked.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'beta'"), 1);

  // An office member changes the layout.
  auto bookkeeper = session_header(add_session(add_user("office", {{"default", "Boekhouder"}})));
  auto text = call_json("POST", "/api/v1/annual-report/texts?company_id=default", {bookkeeper},
                        R"({"company_id":"default","key":"toelichting","value":"Gewijzigd"})");
  EXPECT_EQ(text.status, 200) << text.body;
}

}  // namespace
}  // namespace mendavor::api::testing
