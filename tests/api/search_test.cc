// The quick search GET /api/v1/search, in-process: the four kinds of hits, their labels and links,
// the pattern's wildcards, and the company it looks in.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class SearchTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  void booking(std::string_view company, std::int64_t id, std::string_view description, bool posted = true) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES (?1, ?2, 'MEM', ?3, 3, 2024, '2024-03-05', ?4)",
        {company, id, description, posted}));
  }
  void line(std::string_view company, std::int64_t booking, int nr, std::string_view description,
            std::optional<std::string_view> doc_ref = std::nullopt) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit, doc_ref) VALUES (?1, ?2, ?3, '4000', '2024-03-05', ?4, '1.00', 'Debit', ?5)",
        {company, booking, nr, description, doc_ref}));
  }

  // The search's answer as one line per hit: "type id label url".
  std::vector<std::string> hits(std::string_view query) {
    auto answer = call("GET", "/api/v1/search" + std::string(query), {admin_});
    EXPECT_EQ(answer.status, 200) << answer.body;
    json::Value body = body_json(answer);
    std::vector<std::string> lines;
    const json::Value* results = body.find("results");
    if (results == nullptr || !results->is_array()) return lines;
    for (const json::Value& hit : results->as_array()) {
      lines.push_back(fmt::format("{} {} {} {}", hit.find("type")->as_string(), hit.find("id")->as_string(),
                                  hit.find("label")->as_string(), hit.find("url")->as_string()));
    }
    EXPECT_EQ(body.find("total")->as_u64(), lines.size());
    return lines;
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(SearchTest, FindsEachKindInOrderWithItsLabelAndTheTextAsGivenInTheLink) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Huur & Co'), "
      "('default', 'HUUR', 'Verhuurder'), ('default', 'R3', 'Bakker');"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '4100', 'Huurkosten', 'ProfitLoss'), ('default', '4000', 'Lonen', 'ProfitLoss');"
      "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'A1', 'Huur elders');"));
  booking("default", 7, "Huur maart", /*posted=*/false);  // held bookings are found like posted ones
  line("default", 7, 1, "Huur kantoor");
  line("default", 7, 2, "Huur kantoor");  // same booking, same text: one hit
  line("default", 7, 3, "Huur opslag");
  booking("default", 8, "Kantoorartikelen");
  line("default", 8, 1, "Papier", "huur-2024-03");  // found by its reference, shown by its text
  booking("acme", 7, "Huur elders");

  // Kinds come in this order; within a kind the database's order holds, so compare sorted.
  auto found = hits("?q=huur");
  std::vector<std::string> kinds;
  for (const auto& hit : found) kinds.push_back(hit.substr(0, hit.find(' ')));
  EXPECT_EQ(kinds, (std::vector<std::string>{"relation", "relation", "account", "transaction", "transaction_line",
                                             "transaction_line", "transaction_line"}));
  std::vector<std::string> want = {
      "relation R1 Huur & Co /relaties.html?search=huur",
      "relation HUUR Verhuurder /relaties.html?search=huur",
      "account 4100 Huurkosten /grootboek.html?search=huur",
      "transaction 7 MEM - Huur maart (2024-03-05) /boekingen.html?search=huur",
      "transaction_line 7 Line: Huur kantoor (2024-03-05) /boekingen.html?search=huur",
      "transaction_line 7 Line: Huur opslag (2024-03-05) /boekingen.html?search=huur",
      "transaction_line 8 Line: Papier (2024-03-05) /boekingen.html?search=huur",
  };
  std::sort(found.begin(), found.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(found, want);

  EXPECT_EQ(hits("?q=R1%26x%23"), std::vector<std::string>{});
  EXPECT_EQ(hits("?q=%26%20Co%23"), std::vector<std::string>{});
  EXPECT_EQ(hits("?q=%26%20Co"), std::vector<std::string>{"relation R1 Huur & Co /relaties.html?search=& Co"});
  EXPECT_EQ(hits("?q=huur&company_id=acme"),
            (std::vector<std::string>{"relation A1 Huur elders /relaties.html?search=huur",
                                      "transaction 7 MEM - Huur elders (2024-03-05) /boekingen.html?search=huur"}));
}

TEST_F(SearchTest, TheTextIsALikePatternWithoutEscapes) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Café Noord'), "
      "('default', 'R2', 'CAFÉ ZUID'), ('default', 'R3', '50% korting'), ('default', 'R4', 'Zonder');"));
  struct Case {
    std::string_view q;
    std::vector<std::string_view> ids;
  };
  const Case cases[] = {
      {"caf", {"R1", "R2"}},             // A-Z in any case
      {"%C3%A9", {"R1"}},                // é only as é
      {"50%25", {"R3"}},                 // % is a wildcard too
      {"R_", {"R1", "R2", "R3", "R4"}},  // _ matches one character
      {"%20Noord", {"R1"}},              // the leading space stays in the pattern
      {"%20Zonder", {}},
      {"", {"R1", "R2", "R3", "R4"}},  // an empty text matches every row
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& hit : hits("?q=" + std::string(c.q))) ids.push_back(hit.substr(9, 2));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<std::string>(c.ids.begin(), c.ids.end())) << c.q;
  }
}

TEST_F(SearchTest, EachKindStopsAtTenAndAMissingTextIsRefused) {
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('default', ?1, 'X')",
                               {fmt::format("R{:02}", i)}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                       "VALUES ('default', ?1, 'X', 'Balance')",
                       {fmt::format("{}", 1000 + i)}));
    booking("default", i + 1, "X");
    line("default", i + 1, 1, "X");
  }
  EXPECT_EQ(hits("?q=").size(), 40u);
  EXPECT_EQ(hits("?q=nergens"), std::vector<std::string>{});

  auto missing = call("GET", "/api/v1/search?company_id=default", {admin_});
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "Failed to deserialize query string: missing field `q`");
  auto twice = call("GET", "/api/v1/search?q=a&q=b", {admin_});
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `q`");
}

TEST_F(SearchTest, ACallerSearchesOnlyTheCompaniesTheyReach) {
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  EXPECT_EQ(call("GET", "/api/v1/search?q=x&company_id=acme", {clerk}).status, 200);
  auto refused = call("GET", "/api/v1/search?q=x&company_id=beta", {clerk});
  EXPECT_EQ(refused.status, 403);
}

}  // namespace
}  // namespace mendavor::api::testing
