// The integrity check routes: the balance check run at once, its stored outcome, and who may run
// it how often.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

class IntegrityTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = add_session(add_user("root", {{"default", "Admin"}}));
  }

  // One booking of `company` holding the given (side, amount text) lines on account 1000 of
  // journal MEMO (both with their rows), stored as is: the check must see books that no booking
  // service would have let through.
  void add_lines(std::string_view company, std::initializer_list<std::pair<std::string_view, std::string_view>> lines) {
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) "
                       "VALUES (?1, '1000', 'Kas', 'Balance')",
                       {company}));
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                       "VALUES (?1, 'MEMO', 'Memo', 'Memorial')",
                       {company}));
    std::int64_t id = ++booking_;
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES (?1, ?2, 'MEMO', 'test', 1, 2026, '2026-01-10')",
        {company, id}));
    std::int64_t nr = 0;
    for (const auto& [side, amount] : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES (?1, ?2, ?3, '1000', '2026-01-10', 'line', ?4, ?5)",
          {company, id, ++nr, amount, side}));
    }
  }

  http::Response check_now(std::string_view query, const std::string& session) {
    return call("POST", "/api/v1/integrity/check-now" + std::string(query), {session_header(session)});
  }
  http::Response status(std::string_view query, const std::string& session) {
    return call("GET", "/api/v1/integrity/status" + std::string(query), {session_header(session)});
  }
  std::string own_setting(std::string_view company, std::string_view key) {
    return storage::get_own_setting(pool(), company, key, "<none>");
  }

  std::string admin_;
  std::int64_t booking_ = 0;
};

TEST_F(IntegrityTest, CheckNowAnswersTheDifferenceStoresItAndWarns) {
  add_lines("default", {{"Debit", "100.00"}, {"Credit", "90.50"}});
  mendavor::testing::LogCapture log;
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-01T09:15:02.125+00:00"));

  auto response = check_now("", admin_);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"company_id":"default","off_amount":"9.50","balanced":false,"base_off_amount":"9.50",)"
                           R"("lines_without_account":0,"accounts_without_row":[],"bookings_without_journal":0,)"
                           R"("journals_without_row":[],"lines_without_relation":0,"relations_without_row":[],)"
                           R"("usernames_differing_only_in_case":[],"database_check":"ok","sound":false})");
  EXPECT_TRUE(log.contains(log::Level::warn,
                           "DB-integrity check: company 'default' off by 9.50 (debit 100.00 vs credit 90.50)"));
  EXPECT_EQ(own_setting("default", "integrity_off_amount"), "9.50");

  EXPECT_EQ(status("", admin_).body,
            R"({"company_id":"default","last_check":"2026-03-01T09:15:02.125+00:00","off_amount":"9.50",)"
            R"("balanced":false,"base_off_amount":"9.50","lines_without_account":0,"bookings_without_journal":0,)"
            R"("lines_without_relation":0,"database_check":"ok","sound":false})");
}

TEST_F(IntegrityTest, CheckNowSumsOnlyTheCompanysOwnLinesExactly) {
  // Company `default` is off; the checked companies must not see its lines.
  add_lines("default", {{"Debit", "1.00"}});
  struct Case {
    std::string_view name;
    std::initializer_list<std::pair<std::string_view, std::string_view>> lines;
    std::string_view off_amount;
    bool balanced;
  };
  const Case cases[] = {
      {"no lines", {}, "0", true},
      {"balanced with decimals", {{"Debit", "100.00"}, {"Credit", "100.00"}}, "0.00", true},
      {"more credit than debit", {{"Debit", "87.50"}, {"Credit", "100"}}, "-12.50", false},
      {"amount that is no number adds zero", {{"Debit", "abc"}, {"Debit", "0.1"}, {"Credit", "0.10"}}, "0.00", true},
      {"many small amounts stay exact", {{"Debit", "0.1"}, {"Debit", "0.2"}, {"Credit", "0.3"}}, "0.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'acme'"));
    if (c.lines.size() > 0) add_lines("acme", c.lines);
    auto response = check_now("?company_id=acme", admin_);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body,
              fmt::format(R"({{"company_id":"acme","off_amount":"{0}","balanced":{1},"base_off_amount":"{0}",)"
                          R"("lines_without_account":0,"accounts_without_row":[],"bookings_without_journal":0,)"
                          R"("journals_without_row":[],"lines_without_relation":0,"relations_without_row":[],)"
                          R"("usernames_differing_only_in_case":[],"database_check":"ok","sound":{1}}})",
                          c.off_amount, c.balanced));
    EXPECT_EQ(own_setting("acme", "integrity_off_amount"), c.off_amount);
  }
}

// Usernames that differ only in case predate their refusal; the check lists them (they do not
// make the books unsound), and a new one is refused.
TEST_F(IntegrityTest, UsernamesDifferingOnlyInCaseAreListedAndNoNewOneIsMade) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO users (id, username, password_hash, display_name, role) VALUES "
                     "('u1', 'dupuser', 'x', 'D', 'Boekhouder'), ('u2', 'DUPUSER', 'x', 'D', 'Boekhouder'), "
                     "('u3', 'DupUser', 'x', 'D', 'Boekhouder'), ('u4', 'other', 'x', 'O', 'Boekhouder')"));
  json::Value checked = body_json(check_now("?company_id=acme", admin_));
  EXPECT_EQ(json::write_to_string(*checked.find("usernames_differing_only_in_case")),
            R"([["DUPUSER","DupUser","dupuser"]])");
  EXPECT_TRUE(checked.find("sound")->as_bool());

  auto group = pool().fetch_one("SELECT id FROM groups WHERE company_id = 'default' AND name = 'Boekhouder'");
  ASSERT_TRUE(group);
  const std::string group_id = *group->lenient_text("id");
  for (std::string_view name : {"Other", "dupUSER"}) {
    auto refused = call_json("POST", "/api/v1/auth/users", {session_header(admin_)},
                             fmt::format(R"({{"username":"{}","password":"Geheim-wachtwoord-1",)"
                                         R"("display_name":"X","groups":["{}"]}})",
                                         name, group_id));
    EXPECT_EQ(refused.status, 409) << name << ": " << refused.body;
    EXPECT_EQ(error_key(refused), "error.already_exists") << name;
  }
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM users WHERE username = 'Other' OR username = 'dupUSER'"), 0);
}

// A booking in a foreign currency can balance in its own amounts and not in the base-currency
// amounts that the trial balance adds up: the check says so.
TEST_F(IntegrityTest, TheBaseCurrencyAmountsMustBalanceTooForTheBooksToBeSound) {
  add_lines("acme", {{"Debit", "100.00"}, {"Credit", "100.00"}});
  ASSERT_TRUE(pool().execute(
      "UPDATE transaction_lines SET base_amount = CASE debit_credit WHEN 'Debit' THEN '91.00' ELSE '90.99' END "
      "WHERE company_id = 'acme'"));
  json::Value checked = body_json(check_now("?company_id=acme", admin_));
  EXPECT_EQ(checked.find("off_amount")->as_string(), "0.00");
  EXPECT_TRUE(checked.find("balanced")->as_bool());
  EXPECT_EQ(checked.find("base_off_amount")->as_string(), "0.01");
  EXPECT_FALSE(checked.find("sound")->as_bool());
  EXPECT_EQ(own_setting("acme", "integrity_base_off_amount"), "0.01");
}

TEST_F(IntegrityTest, StatusShowsOnlyTheCompanysOwnOutcome) {
  add_lines("default", {{"Debit", "5.00"}});
  ASSERT_EQ(check_now("", admin_).status, 200);

  // acme was never checked: default's outcome must not stand in for it.
  EXPECT_EQ(status("?company_id=acme", admin_).body,
            R"({"company_id":"acme","last_check":"","off_amount":"0","balanced":true,"base_off_amount":"0",)"
            R"("lines_without_account":0,"bookings_without_journal":0,"lines_without_relation":0,)"
            R"("database_check":"ok","sound":true})");

  // Stored text that is no number is shown as it is and reads as balanced.
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('beta', 'integrity_off_amount', 'abc'), "
                     "('beta', 'integrity_last_check', '2026-01-01T00:00:00+00:00')"));
  EXPECT_EQ(status("?company_id=beta", admin_).body,
            R"({"company_id":"beta","last_check":"2026-01-01T00:00:00+00:00","off_amount":"abc","balanced":true,)"
            R"("base_off_amount":"0","lines_without_account":0,"bookings_without_journal":0,)"
            R"("lines_without_relation":0,"database_check":"ok","sound":true})");
}

TEST_F(IntegrityTest, ADamagedDatabaseFileMakesEveryCompanyUnsound) {
  // The file is one for all companies: its last check's finding stands in every company's status.
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('default', 'integrity_database_check', "
                     "'*** in database main *** Tree 12 page 40: btreeInitPage() returns error code 11')"));
  auto shown = body_json(status("?company_id=acme", admin_));
  EXPECT_FALSE(shown.find("sound")->as_bool());
  EXPECT_EQ(shown.find("database_check")->as_string(),
            "*** in database main *** Tree 12 page 40: btreeInitPage() returns error code 11");

  // A check run now looks at the file again and records what it finds.
  auto checked = body_json(check_now("?company_id=acme", admin_));
  EXPECT_EQ(checked.find("database_check")->as_string(), "ok");
  EXPECT_TRUE(checked.find("sound")->as_bool());
  EXPECT_EQ(own_setting("default", "integrity_database_check"), "ok");
}

TEST_F(IntegrityTest, RoutesRefuseCallersWithoutTheRightOrTheCompany) {
  std::string reader = add_session(add_user("reader", {{"default", "Readonly"}}));
  std::string keeper = add_session(add_user("keeper", {{"default", "Boekhouder"}}, {"default"}));
  std::string acme_admin = add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme"}));
  std::string key = add_api_key(add_user("robot", {{"default", "Admin"}}), "");

  struct Case {
    std::string_view name;
    http::Response response;
    int status;
    std::string_view error_key;
    std::string_view error;
  };
  const Case cases[] = {
      {"the right is held in another company only", check_now("?company_id=acme", acme_admin), 403,
       "error.access_denied", "error.access_denied.admin_only"},
      {"an API key never administers", call("POST", "/api/v1/integrity/check-now", {bearer(key)}), 401,
       "error.auth.invalid_session", "error.auth.invalid_session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.response.status, c.status);
    json::Value body = body_json(c.response);
    ASSERT_TRUE(body.find("error_key"));
    EXPECT_EQ(body.find("error_key")->as_string(), c.error_key);
    EXPECT_EQ(body.find("error")->as_string(), c.error);
  }
  // A read-only user's POST, and a company the caller does not reach, are stopped before the route.
  EXPECT_EQ(check_now("", reader).status, 403);
  EXPECT_EQ(check_now("?company_id=acme", keeper).status, 403);
  EXPECT_EQ(status("?company_id=acme", keeper).status, 403);
  EXPECT_EQ(own_setting("acme", "integrity_last_check"), "<none>");

  // The bookkeeper may check the company it reaches.
  EXPECT_EQ(check_now("", keeper).status, 200);
}

TEST_F(IntegrityTest, TheTwentyFirstCheckWithinFiveMinutesIsRefusedAndRefusalsCostNothing) {
  std::string outsider = add_session(add_user("outsider", {{"acme", "Admin"}}, {"acme"}));
  for (int i = 0; i < 25; ++i) EXPECT_EQ(check_now("", outsider).status, 403);  // never reach the limiter

  for (int i = 0; i < 20; ++i) ASSERT_EQ(check_now("", admin_).status, 200) << i;
  auto refused = check_now("", admin_);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, R"({"error":"error.rate_limited","error_key":"error.rate_limited","error_params":{}})");
  // Reading the stored outcome is not limited.
  EXPECT_EQ(status("", admin_).status, 200);
}

TEST_F(IntegrityTest, ADatabaseFailureDuringTheCheckIsAStorageError) {
  ASSERT_TRUE(pool().execute("DROP TABLE transaction_lines"));
  auto response = check_now("", admin_);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_json(response).find("error_key")->as_string(), "error.storage");
  EXPECT_EQ(own_setting("default", "integrity_last_check"), "<none>");  // nothing written
}

}  // namespace
}  // namespace mendavor::api::testing
