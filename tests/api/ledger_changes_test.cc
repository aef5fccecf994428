// The change routes of /api/v1/ledger (create, update, delete) and the approval gate they pass,
// in-process: their answers, the routes' own refusals and what a held change is handed. The rows
// the changes write and keep are tested on master_data/ledger_account_admin.h in
// tests/master_data/.
#include <gtest/gtest.h>

#include <regex>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class LedgerChangesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    clerk_ = add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"});
    session_ = add_session(clerk_);
  }

  void account(std::string_view company, std::string_view id, std::string_view description = "Kas") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?3, 'Balance')",
        {company, id, description}));
  }

  void rule(std::string_view company, std::string_view id, std::string_view entity_type, std::string_view operation,
            std::string_view mode, bool enabled = true, int sort_order = 0) {
    std::string trigger = R"({"type":"entity_change","entity_type":")" + std::string(entity_type) +
                          R"(","operation":")" + std::string(operation) + R"("})";
    ASSERT_TRUE(pool().execute(
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order) "
        "VALUES (?1, ?2, ?1, ?3, 'grp-controllers', ?4, ?5, ?6)",
        {id, company, trigger, mode, enabled, sort_order}));
  }

  // Booking lines on `account_id`, one booking each, posted or not.
  void lines(std::string_view company, std::string_view account_id, std::initializer_list<bool> posted) {
    std::int64_t id = 0;
    for (bool p : posted) {
      ++id;
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
          "is_posted) VALUES (?1, ?2, 'MEMO', 'Boeking', 1, 2025, '2025-01-15', ?3)",
          {company, id, p}));
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES (?1, ?2, 1, ?3, '2025-01-15', 'Regel', '10.00', 'Debit')",
          {company, id, account_id}));
    }
  }

  static std::string body(std::string_view company, std::string_view id, std::string_view description,
                          std::string_view type = "Balance") {
    return R"({"company_id":")" + std::string(company) + R"(","id":")" + std::string(id) + R"(","description":")" +
           std::string(description) + R"(","account_type":")" + std::string(type) + R"("})";
  }

  // The authentication layer admits a request for the company of its query (else "default"),
  // so the body routes name the caller's own company there; the body's company is checked again.
  http::Response create(const std::string& json, const std::string& session) {
    return call_json("POST", "/api/v1/ledger?company_id=acme", {session_header(session)}, json);
  }
  http::Response create(const std::string& json) { return create(json, session_); }
  http::Response update(const std::string& json) {
    return call_json("PUT", "/api/v1/ledger/update?company_id=acme", {session_header(session_)}, json);
  }
  http::Response remove(const std::string& query, const std::string& session) {
    return call("DELETE", "/api/v1/ledger/delete" + query, {session_header(session)});
  }
  http::Response remove(const std::string& query) { return remove(query, session_); }

  std::int64_t count(std::string_view sql) { return *pool().fetch_int(sql); }
  std::optional<std::string> description_of(std::string_view company, std::string_view id) {
    auto row = pool().fetch_optional("SELECT description FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                                     {company, id});
    if (!row || !*row) return std::nullopt;
    return (*row)->lenient_text("description");
  }
  static std::string error_of(const http::Response& response) {
    json::Value answer = body_json(response);
    const json::Value* error = answer.find("error");
    return error ? error->as_string() : response.body;
  }

  std::string clerk_;
  std::string session_;
};

TEST_F(LedgerChangesTest, CreateUpdateAndDeleteAreMadeAtOnceWithoutRules) {
  // The id is stored and answered as sent, blanks included.
  auto created = create(body("acme", " 1000 ", "Kas"));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","id":" 1000 "})");

  auto updated = update(body("acme", " 1000 ", "Kas en bank", "ProfitLoss"));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.body, R"({"status":"updated"})");

  // An update of an id the company does not have is not found: it changes and creates nothing.
  auto missing = update(body("acme", "9999", "Nieuw"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"LedgerAccount '9999' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"LedgerAccount","id":"9999"}})");
  EXPECT_EQ(description_of("acme", "9999"), std::nullopt);

  auto deleted = remove("?company_id=acme&id=%201000%20");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
}

TEST_F(LedgerChangesTest, RefusedCreatesAnswerTheirTexts) {
  account("acme", "1000", "Kas");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {body("acme", "   ", "Kas"), 400, "Account ID cannot be empty"},
      {body("acme", "\u00a0\\t", "Kas"), 400, "Account ID cannot be empty"},
      {body("acme", "   ", "  "), 400, "Account ID cannot be empty"},
      {body("acme", "2000", " \u3000 "), 400, "Account description cannot be empty"},
      {body("acme", "1000", "Kas"), 409, "LedgerAccount '1000' already exists"},
  };
  for (const Case& c : cases) {
    auto response = create(c.body);
    EXPECT_EQ(response.status, c.status) << c.body << " " << response.body;
    EXPECT_EQ(error_of(response), c.error) << c.body;
  }
}

TEST_F(LedgerChangesTest, DeleteIsRefusedWhileBookingLinesUseTheAccount) {
  account("acme", "1000", "Kas");
  lines("acme", "1000", {true, true, false});
  auto response = remove("?company_id=acme&id=1000");
  EXPECT_EQ(response.status, 400) << response.body;
  EXPECT_EQ(error_of(response), "Cannot delete account '1000': 3 transaction lines reference it");

  auto without_id = remove("?company_id=acme");
  EXPECT_EQ(without_id.status, 404) << without_id.body;
  EXPECT_EQ(error_of(without_id), "LedgerAccount '' not found");
}

TEST_F(LedgerChangesTest, HardRuleHoldsTheCreateAndRecordsWhoAsked) {
  rule("acme", "r-hard", "ledger_account", "create", "hard");
  auto response = create(R"({"company_id":"acme","id":"1000","description":"Kas","account_type":"Balance",)"
                         R"("category":"Liquide middelen"})");
  ASSERT_EQ(response.status, 200) << response.body;
  json::Value answer = body_json(response);
  EXPECT_EQ(answer.find("status")->as_string(), "pending_approval");
  std::string id = answer.find("pending_change_id")->as_string();
  EXPECT_TRUE(std::regex_match(id, std::regex("pc_[0-9a-f]{32}"))) << id;
  EXPECT_EQ(response.body, R"({"status":"pending_approval","pending_change_id":")" + id + R"("})");

  // The held change is handed the account as sent and the caller as its requester.
  auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {id});
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->lenient_text("requested_by"), clerk_);
  EXPECT_EQ(change->lenient_text("payload_json"),
            R"({"company_id":"acme","id":"1000","description":"Kas","account_type":"Balance",)"
            R"("category":"Liquide middelen","rgs_code":null})");
}

TEST_F(LedgerChangesTest, HeldDeleteCarriesTheStoredAccount) {
  account("acme", "1000", "Kas");
  rule("acme", "r-soft", "ledger_account", "any", "soft", true, 1);
  rule("acme", "r-hard", "ledger_account", "delete", "hard", true, 2);
  auto response = remove("?company_id=acme&id=1000");
  ASSERT_EQ(response.status, 200) << response.body;
  std::string id = body_json(response).find("pending_change_id")->as_string();

  auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {id});
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->lenient_text("payload_json"),
            R"({"company_id":"acme","id":"1000","description":"Kas","account_type":"Balance",)"
            R"("category":null,"rgs_code":null})");
}

TEST_F(LedgerChangesTest, SoftRuleRecordsTheChangeAsAppliedAndLetsItThrough) {
  rule("acme", "r-soft", "ledger_account", "update", "soft");
  account("acme", "1000", "Kas");
  auto response = update(body("acme", "1000", "Kasgeld"));
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"status":"updated"})");
}

TEST_F(LedgerChangesTest, RulesThatDoNotMatchLeaveTheCreateAlone) {
  rule("acme", "r-disabled", "ledger_account", "any", "hard", /*enabled=*/false);
  rule("acme", "r-journal", "journal", "create", "hard");
  rule("acme", "r-update", "ledger_account", "update", "hard");
  rule("beta", "r-other-company", "ledger_account", "any", "hard");
  auto response = create(body("acme", "1000", "Kas"));
  EXPECT_EQ(response.body, R"({"status":"created","id":"1000"})");
}

// A hard rule holds the change before the account checks: what the direct path would refuse is
// for the approver to see. Only an account that is not there cannot be held for deletion.
TEST_F(LedgerChangesTest, AHardRuleHoldsTheChangeBeforeTheAccountChecks) {
  rule("acme", "r-hard", "ledger_account", "any", "hard");
  account("acme", "1000", "Kas");
  lines("acme", "1000", {true});
  const http::Response held[] = {
      create(body("acme", "   ", "Kas")),
      create(body("acme", "1000", "Kas")),
      remove("?company_id=acme&id=1000"),
  };
  for (const http::Response& response : held) {
    EXPECT_EQ(body_json(response).find("status")->as_string(), "pending_approval") << response.body;
  }
  EXPECT_EQ(remove("?company_id=acme&id=4000").status, 404);
}

TEST_F(LedgerChangesTest, FailingGateRefusesTheChange) {
  rule("acme", "r-soft", "ledger_account", "any", "soft");
  account("acme", "1000", "Kas");
  // The requests cannot be written: whether the change may go is unknown.
  ASSERT_TRUE(pool().execute_batch("DROP TABLE approval_requests"));
  auto created = create(body("acme", "2000", "Bank"));
  EXPECT_EQ(created.status, 500) << created.body;
  EXPECT_EQ(update(body("acme", "1000", "Gewijzigd")).status, 500);
  EXPECT_EQ(remove("?company_id=acme&id=1000").status, 500);
}

TEST_F(LedgerChangesTest, ChangesStayInsideTheCompaniesTheCallerMayManage) {
  account("beta", "1000", "Kas van beta");
  rule("beta", "r-hard", "ledger_account", "any", "hard");
  // A company the clerk does not reach, named in the body or the query.
  auto create_elsewhere = create(body("beta", "2000", "Bank"));
  EXPECT_EQ(create_elsewhere.status, 403) << create_elsewhere.body;
  auto update_elsewhere = update(body("beta", "1000", "Overgenomen"));
  EXPECT_EQ(update_elsewhere.status, 403) << update_elsewhere.body;
  auto delete_elsewhere = remove("?company_id=beta&id=1000");
  EXPECT_EQ(delete_elsewhere.status, 403) << delete_elsewhere.body;
  // The same account id in the clerk's own company is another account.
  EXPECT_EQ(remove("?company_id=acme&id=1000").status, 404);
  EXPECT_EQ(update(body("acme", "1000", "Overgenomen")).status, 404);
  EXPECT_EQ(description_of("beta", "1000"), "Kas van beta");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'beta'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);

  // Reaching a company is not enough: its accounts are managed with the `ledger.manage` right.
  std::string client = add_session(add_user("client", {{"acme", "Klant"}}, {"acme"}));
  auto by_client = create(body("acme", "3000", "Voorraad"), client);
  EXPECT_NE(by_client.status, 200) << by_client.body;
  EXPECT_EQ(error_of(by_client), "error.permission_denied");
  EXPECT_EQ(description_of("acme", "3000"), std::nullopt);
}

}  // namespace
}  // namespace mendavor::api::testing
