// The read routes of /api/v1/ledger: list, detail, balance and entries, in-process.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class LedgerRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session_ = add_session(add_user("admin", {{"default", "Admin"}}));
  }

  void account(std::string_view company, std::string_view id, std::string_view description,
               std::string_view type = "Balance", std::optional<std::string> category = std::nullopt) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type, category) VALUES (?1, ?2, ?3, ?4, ?5)",
        {company, id, description, type, category}));
  }

  // A booking with its lines: {account, amount, side, base_amount}.
  struct Line {
    std::string account;
    std::string amount;
    std::string side;
    std::optional<std::string> base_amount = std::nullopt;
  };
  void booking(std::string_view company, std::int64_t id, std::string_view date, int year, int period,
               std::vector<Line> lines, bool posted = true) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES (?1, ?2, 'MEMO', ?3, ?4, ?5, ?6, ?7)",
        {company, id, "Boeking " + std::to_string(id), period, year, date, posted}));
    std::int64_t nr = 0;
    for (const Line& l : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, base_amount, doc_ref) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
          {company, id, ++nr, l.account, date, "Regel " + std::to_string(nr), l.amount, l.side, l.base_amount,
           nr == 1 ? std::optional<std::string>("F-1") : std::nullopt}));
    }
  }

  http::Response get(const std::string& target) {
    return call("GET", "/api/v1/ledger" + target, {session_header(session_)});
  }

  std::vector<std::string> ids(const http::Response& response) {
    std::vector<std::string> out;
    json::Value body = body_json(response);
    for (const json::Value& item : body.find("items")->as_array()) out.push_back(item.find("id")->as_string());
    return out;
  }

  std::string session_;
};

TEST_F(LedgerRoutesTest, ListWithoutQueryAnswersTheFirstPageOfTheDefaultCompany) {
  account("default", "2000", "Eigen vermogen");
  account("default", "1000", "Kas", "Balance", "Liquide middelen");
  account("acme", "0500", "Elders");
  auto response = get("");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body,
            R"({"items":[{"company_id":"default","id":"1000","description":"Kas","account_type":"Balance",)"
            R"("category":"Liquide middelen","rgs_code":null},{"company_id":"default","id":"2000",)"
            R"("description":"Eigen vermogen","account_type":"Balance","category":null,"rgs_code":null}],)"
            R"("total":2,"page":1,"per_page":100})");
}

TEST_F(LedgerRoutesTest, ListPagesFiltersAndSorts) {
  account("acme", "1000", "Kas", "Balance", "Liquide");
  account("acme", "1100", "bank", "Balance", "");
  account("acme", "4000", "Kantoor", "ProfitLoss");
  account("acme", "8000", "Omzet", "ProfitLoss", "Liquide");
  account("acme", "9000", "Zakelijk", "ProfitLoss");
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    std::uint64_t total;
  };
  const Case cases[] = {
      {"page=2&per_page=2", {"4000", "8000"}, 5},
      {"page=1&per_page=2", {"1000", "1100"}, 5},
      {"page=4294967295&per_page=1000", {}, 5},
      {"account_type=B", {"1000", "1100"}, 2},
      {"account_type=Balance", {"1000", "1100"}, 2},
      {"account_type=P", {"4000", "8000", "9000"}, 3},
      {"search=BANK", {"1100"}, 1},
      {"search=_", {"1000", "1100", "4000", "8000", "9000"}, 5},
      {"search=00", {"1000", "1100", "4000", "8000", "9000"}, 5},
      {"category=", {"1100"}, 1},
      {"category=Liquide", {"1000", "8000"}, 2},
      {"category=liquide", {}, 0},
      // Byte order: capitals before small letters.
      {"sort_by=description&sort_dir=desc", {"1100", "9000", "8000", "1000", "4000"}, 5},
      {"sort_by=id&sort_dir=desc", {"9000", "8000", "4000", "1100", "1000"}, 5},
      {"sort_by=account_type&per_page=2", {"1000", "1100"}, 5},
  };
  for (const Case& c : cases) {
    auto response = get("?company_id=acme&" + c.query);
    ASSERT_EQ(response.status, 200) << c.query << " " << response.body;
    EXPECT_EQ(ids(response), c.ids) << c.query;
    json::Value body = body_json(response);
    EXPECT_EQ(body.find("total")->as_u64(), c.total) << c.query;
  }
  // A kind or sort the list does not know is refused, not read as no filter or the default order.
  for (std::string_view bad : {"account_type=b", "account_type=", "sort_dir=DESC", "sort_by=category"}) {
    EXPECT_EQ(error_key(get(fmt::format("?company_id=acme&{}", bad))), "error.query_value") << bad;
  }
}

TEST_F(LedgerRoutesTest, QueriesThatDoNotFitTheirRecordAreRefusedBeforeTheHandler) {
  const std::pair<std::string, std::string> cases[] = {
      {"/balance?up_to_period=256", "Failed to deserialize query string: number too large to fit in target type"},
      {"?page=-1", "Failed to deserialize query string: invalid digit found in string"},
      {"?page=0", "Failed to deserialize query string: number would be zero for non-zero type"},
      {"?page=1&page=2", "Failed to deserialize query string: duplicate field `page`"},
      {"/entries?fiscal_year=2025.5", "Failed to deserialize query string: invalid digit found in string"},
  };
  for (const auto& [target, text] : cases) {
    auto response = get(target);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(response.body, text) << target;
  }
}

TEST_F(LedgerRoutesTest, DetailAnswersTheAccountOrNotFound) {
  account("acme", "1000", "Kas");
  auto found = get("/get?company_id=acme&id=1000");
  ASSERT_EQ(found.status, 200);
  EXPECT_EQ(found.body, R"({"company_id":"acme","id":"1000","description":"Kas","account_type":"Balance",)"
                        R"("category":null,"rgs_code":null})");

  auto missing = get("/get?company_id=acme");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"LedgerAccount '' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"LedgerAccount","id":""}})");
  EXPECT_EQ(get("/get?id=1000").status, 404);                     // another company's account
  EXPECT_EQ(get("/get?company_id=acme&id=1000%20").status, 404);  // no trimming
}

TEST_F(LedgerRoutesTest, BalanceOfAnUnusedAccountIsZeroWithoutDecimals) {
  account("acme", "1000", "Kas");
  auto response = get("/balance?company_id=acme&id=1000");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"account_id":"1000","description":"Kas","account_type":"Balance",)"
                           R"("debit":"0","credit":"0","balance":"0"})");
  EXPECT_EQ(get("/balance?company_id=acme&id=9999").status, 404);
}

TEST_F(LedgerRoutesTest, BalanceCountsPostedLinesOfTheYearInBaseCurrency) {
  account("acme", "1000", "Kas");
  account("acme", "8000", "Omzet", "ProfitLoss");
  booking("acme", 1, "2025-01-01", 2025, 0, {{"1000", "100.50", "Debit"}, {"8000", "100.50", "Credit"}});
  booking("acme", 2, "2025-03-01", 2025, 3, {{"1000", "200", "Debit", "180.25"}, {"8000", "200", "Credit", "180.25"}});
  booking("acme", 3, "2025-04-01", 2025, 4, {{"8000", "10", "Debit"}, {"1000", "10", "Credit"}});
  booking("acme", 4, "2025-05-01", 2025, 5, {{"1000", "999", "Debit"}, {"8000", "999", "Credit"}}, false);
  booking("acme", 5, "2024-12-31", 2024, 12, {{"1000", "7", "Debit"}, {"8000", "7", "Credit"}});
  booking("beta", 1, "2025-01-01", 2025, 1, {{"1000", "5", "Debit"}});
  struct Case {
    std::string query;
    std::string debit, credit, balance;
  };
  // No year named: the company's current fiscal year.
  clock::set_for_testing(*clock::parse_rfc3339("2025-06-01T12:00:00+00:00"));
  const Case cases[] = {
      {"id=1000", "280.75", "10", "270.75"},
      {"id=1000&up_to_period=0", "100.50", "0", "100.50"},
      {"id=1000&up_to_period=3", "280.75", "0", "280.75"},
      {"id=1000&fiscal_year=2024", "7", "0", "7"},
      {"id=8000", "10", "280.75", "-270.75"},
  };
  for (const Case& c : cases) {
    json::Value body = body_json(get("/balance?company_id=acme&" + c.query));
    SCOPED_TRACE(c.query);
    EXPECT_EQ(body.find("debit")->as_string(), c.debit);
    EXPECT_EQ(body.find("credit")->as_string(), c.credit);
    EXPECT_EQ(body.find("balance")->as_string(), c.balance);
  }
}

TEST_F(LedgerRoutesTest, EntriesListPostedLinesWithTheirOwnAmountInOrder) {
  booking("acme", 7, "2025-02-01", 2025, 2, {{"1000", "50", "Debit", "45.00"}, {"8000", "50", "Credit"}});
  booking("acme", 3, "2025-02-01", 2025, 2,
          {{"8000", "20", "Credit"}, {"1000", "20", "Debit"}, {"1000", "1", "Debit"}});
  booking("acme", 1, "2025-03-01", 2025, 3, {{"1000", "5", "Credit"}});
  booking("acme", 9, "2025-01-15", 2025, 1, {{"1000", "99", "Debit"}}, false);
  booking("acme", 2, "2024-06-01", 2024, 6, {{"1000", "8", "Debit"}});
  booking("beta", 4, "2025-01-01", 2025, 1, {{"1000", "4", "Debit"}});

  clock::set_for_testing(*clock::parse_rfc3339("2025-06-01T12:00:00+00:00"));  // no year named: the current one
  auto response = get("/entries?company_id=acme&id=1000");
  ASSERT_EQ(response.status, 200) << response.body;
  json::Value body = body_json(response);
  const auto& items = body.find("items")->as_array();
  ASSERT_EQ(items.size(), 4u);
  std::vector<std::pair<std::int64_t, std::int64_t>> order;
  for (const auto& item : items)
    order.emplace_back(item.find("transaction_id")->as_i64().value(), item.find("line_nr")->as_i64().value());
  EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 2}, {3, 3}, {7, 1}, {1, 1}}));
  EXPECT_EQ(json::to_string(items[2]),
            R"({"transaction_id":7,"line_nr":1,"journal_id":"MEMO","date":"2025-02-01","tx_description":"Boeking 7",)"
            R"("description":"Regel 1","amount":"50","debit_credit":"Debit","relation_id":null,"doc_ref":"F-1"})");
  EXPECT_EQ(body.find("total")->as_u64(), 4u);

  json::Value page = body_json(get("/entries?company_id=acme&id=1000&page=2&per_page=3"));
  EXPECT_EQ(page.find("items")->as_array().size(), 1u);
  EXPECT_EQ(page.find("total")->as_u64(), 4u);
  EXPECT_EQ(page.find("page")->as_u64(), 2u);

  json::Value far = body_json(get("/entries?company_id=acme&id=1000&page=4294967295&per_page=1000"));
  EXPECT_TRUE(far.find("items")->as_array().empty());
  EXPECT_EQ(far.find("total")->as_u64(), 4u);
  EXPECT_EQ(far.find("page")->as_u64(), 4294967295u);

  EXPECT_EQ(get("/entries?company_id=acme&id=nope").body, R"({"items":[],"total":0,"page":1,"per_page":100})");
}

TEST_F(LedgerRoutesTest, ACompanyOutsideTheUsersReachIsRefused) {
  account("beta", "1000", "Kas");
  std::string acme_only = add_session(add_user("boekhouder", {{"acme", "Boekhouder"}}, {"acme"}));
  EXPECT_EQ(call("GET", "/api/v1/ledger/get?company_id=beta&id=1000", {session_header(acme_only)}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/ledger/balance?company_id=beta&id=1000", {session_header(acme_only)}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/ledger?company_id=acme", {session_header(acme_only)}).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
