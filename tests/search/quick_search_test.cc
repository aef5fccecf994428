// The quick search of one company, called directly: the four kinds of hits in their order with
// their labels and links, the text as a LIKE pattern, and the ten hits a kind stops at.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "search/quick_search.h"
#include "search_rows.h"
#include "support/migrated_database.h"

namespace mendavor::search::testing {
namespace {

class QuickSearchTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }

  // One line per hit: "type id label url".
  std::vector<std::string> hits(std::string_view text, std::string_view company = "default") {
    auto found = quick_search(pool(), company, text);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::string> lines;
    for (const SearchHit& hit : found.value_or(std::vector<SearchHit>{})) {
      lines.push_back(fmt::format("{} {} {} {}", hit.type, hit.id, hit.label, hit.url));
    }
    return lines;
  }
};

TEST_F(QuickSearchTest, FindsEachKindInOrderWithItsLabelAndTheTextAsGivenInTheLink) {
  add_rows_found_by_huur(pool());

  // Kinds come in this order; within a kind the database's order holds, so compare sorted.
  auto found = hits("huur");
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
  std::ranges::sort(found);
  std::ranges::sort(want);
  EXPECT_EQ(found, want);

  EXPECT_EQ(hits("R1&x#"), std::vector<std::string>{});
  EXPECT_EQ(hits("& Co#"), std::vector<std::string>{});
  EXPECT_EQ(hits("& Co"), std::vector<std::string>{"relation R1 Huur & Co /relaties.html?search=& Co"});
  EXPECT_EQ(hits("huur", "acme"),
            (std::vector<std::string>{"relation A1 Huur elders /relaties.html?search=huur",
                                      "transaction 7 MEM - Huur elders (2024-03-05) /boekingen.html?search=huur"}));
}

TEST_F(QuickSearchTest, TheTextIsALikePatternWithoutEscapes) {
  ASSERT_TRUE(pool().execute_batch(std::string(kPatternRelations)));
  struct Case {
    std::string_view text;
    std::vector<std::string_view> ids;
  };
  const Case cases[] = {
      {"caf", {"R1", "R2"}},             // A-Z in any case
      {"\xC3\xA9", {"R1"}},              // é only as é
      {"50%", {"R3"}},                   // % is a wildcard too
      {"R_", {"R1", "R2", "R3", "R4"}},  // _ matches one character
      {" Noord", {"R1"}},                // the leading space stays in the pattern
      {" Zonder", {}},
      {"", {"R1", "R2", "R3", "R4"}},  // an empty text matches every row
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& hit : hits(c.text)) ids.push_back(hit.substr(9, 2));
    std::ranges::sort(ids);
    EXPECT_EQ(ids, std::vector<std::string>(c.ids.begin(), c.ids.end())) << c.text;
  }
}

TEST_F(QuickSearchTest, EachKindStopsAtTen) {
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('default', ?1, 'X')",
                               {fmt::format("R{:02}", i)}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                       "VALUES ('default', ?1, 'X', 'Balance')",
                       {fmt::format("{}", 1000 + i)}));
    add_booking(pool(), "default", i + 1, "X");
    add_line(pool(), "default", i + 1, 1, "X");
  }
  EXPECT_EQ(hits("").size(), 40u);
  EXPECT_EQ(hits("nergens"), std::vector<std::string>{});
}

}  // namespace
}  // namespace mendavor::search::testing
