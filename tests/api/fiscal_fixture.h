// The API fixture with an administrator, ledger accounts and bookings made through the booking
// route, for the tests of the fiscal periods and the year end.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {

// One booking line: account, "Debit" or "Credit", amount.
struct LineSpec {
  std::string_view account;
  std::string_view side;
  std::string_view amount;
};

// A request of the administrator and the exact answer it gets.
struct ExpectedAnswer {
  std::string_view method;
  std::string_view target;
  int status;
  std::string_view body;
};

class FiscalApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  // A balanced booking of `lines` in the MEMO journal of `company` (made when missing), past the
  // duplicate warning.
  http::Response book(std::int32_t year, int period, std::string_view date, const std::vector<LineSpec>& lines,
                      std::string_view company = "default") {
    std::string json_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      json_lines +=
          fmt::format(R"({}{{"line_nr":{},"account_id":"{}","effective_date":"{}","description":"r","amount":"{}",)"
                      R"("debit_credit":"{}"}})",
                      i == 0 ? "" : ",", i + 1, lines[i].account, date, lines[i].amount, lines[i].side);
    }
    EXPECT_TRUE(
        pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                       "VALUES (?1, 'MEMO', 'Memoriaal', 'Memorial')",
                       {company}));
    return call_json("POST", fmt::format("/api/v1/journals/book?company_id={}&force=true", company), {admin_},
                     fmt::format(R"({{"company_id":"{}","id":0,"journal_id":"MEMO","description":"Boeking",)"
                                 R"("period_number":{},"fiscal_year":{},"date":"{}","lines":[{}]}})",
                                 company, period, year, date, json_lines));
  }

  void add_accounts(std::initializer_list<std::pair<std::string_view, std::string_view>> accounts,
                    std::string_view company = "default") {
    for (const auto& [id, type] : accounts) {
      ASSERT_TRUE(pool().execute(
          "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?2, ?3)",
          {company, id, type}));
    }
  }

  void set_setting(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }

  // The lines of a booking of company `default` as "account side amount description", in line
  // order; with `relations`, each followed by its relation ("-" for none).
  std::vector<std::string> lines_of(std::int64_t id, bool relations = false) {
    std::vector<std::string> lines;
    auto rows = pool().fetch_all(
        "SELECT account_id, debit_credit, amount, description, relation_id FROM transaction_lines "
        "WHERE company_id = 'default' AND transaction_id = ?1 ORDER BY line_nr",
        {id});
    EXPECT_TRUE(rows);
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      std::string line = fmt::format("{} {} {} {}", *row.lenient_text("account_id"), *row.lenient_text("debit_credit"),
                                     *row.lenient_text("amount"), *row.lenient_text("description"));
      if (relations) line += " " + row.lenient_text("relation_id").value_or("-");
      lines.push_back(std::move(line));
    }
    return lines;
  }

  void expect_answers(std::span<const ExpectedAnswer> cases) {
    for (const ExpectedAnswer& c : cases) {
      SCOPED_TRACE(c.target);
      auto answer = call(c.method, c.target, {admin_});
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(answer.body, c.body);
    }
  }

  http::Response post(std::string_view target) { return call("POST", target, {admin_}); }
  http::Response get(std::string_view target) { return call("GET", target, {admin_}); }

  std::pair<std::string, std::string> admin_;
};

}  // namespace mendavor::api::testing
