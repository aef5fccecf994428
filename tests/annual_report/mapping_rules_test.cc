// The rules behind the annual report's section proposals: the best suggestion rule for an
// account, and the readers of the global and the company's own suggestion and exclusion rules.
#include "annual_report/mapping_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "coa/account_rules.h"
#include "support/migrated_database.h"

namespace mendavor::annual_report {
namespace {

class MappingRulesTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
  }
};

TEST(FindSuggestionRuleTest, LongerPrefixThenCompanyScopeThenPriorityAndOnAFullTieTheLaterRule) {
  auto rule = [](std::string_view scope, std::string_view prefix, std::int64_t priority, std::string_view type = "any",
                 std::string_view label = "") {
    coa::SuggestionRule r;
    r.scope = scope;
    r.prefix = prefix;
    r.priority = priority;
    r.account_type = type;
    r.section_label = label;
    return r;
  };
  struct Case {
    std::vector<coa::SuggestionRule> rules;
    std::string_view account_id;
    std::string_view account_type;
    int expected;  // index into rules, -1 for none
  };
  const Case cases[] = {
      {{rule("global", "4", 100), rule("global", "40", 1)}, "4000", "ProfitLoss", 1},
      {{rule("global", "40", 1), rule("global", "4", 100)}, "4000", "ProfitLoss", 0},
      {{rule("global", "80", 100, "any", "a"), rule("global", "80", 100, "any", "b")}, "8000", "ProfitLoss", 1},
      {{rule("company", "80", 1), rule("global", "80", 100)}, "8000", "ProfitLoss", 0},
      {{rule("global", "80", 100), rule("company", "80", 1)}, "8000", "ProfitLoss", 1},
      {{rule("global", "80", 5), rule("global", "80", 4)}, "8000", "ProfitLoss", 0},
      {{rule("global", "10", 1, "Balance")}, "1000", "ProfitLoss", -1},
      {{rule("global", "10", 1, "Balance"), rule("global", "1", 1, "any")}, "1000", "ProfitLoss", 1},
      {{rule("global", "", 1)}, "A1", "Balance", 0},
      {{rule("global", "8", 1)}, "08", "ProfitLoss", -1},
      {{rule("global", "80", 1, "profitloss")}, "8000", "ProfitLoss", -1},
      {{}, "8000", "ProfitLoss", -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const coa::SuggestionRule* found = find_suggestion_rule(c.rules, c.account_id, c.account_type);
    EXPECT_EQ(found ? found - c.rules.data() : -1, c.expected) << "case " << i;
  }
  // The chart of accounts keeps the earlier rule on a full tie.
  const std::vector<coa::SuggestionRule> tie = {rule("global", "80", 100, "any", "a"),
                                                rule("global", "80", 100, "any", "b")};
  LedgerAccount revenue;
  revenue.id = "8000";
  revenue.account_type = AccountType::ProfitLoss;
  EXPECT_EQ(coa::best_suggestion(tie, revenue), &tie[0]);
}

TEST_F(MappingRulesTest, TheRuleReadersReadTheGlobalRulesAndTheCompanysOwnInIdOrder) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern, target_scope) VALUES "
      "('company', 'acme', 'keyword', ' Tussen ', 'balance_all'), ('company', 'beta', 'prefix', '8', 'all'), "
      "('global', NULL, 'prefix', '999', 'all');"));
  auto rules = collect_exclusion_rules(pool(), "acme");
  ASSERT_TRUE(rules) << rules.error().message();
  std::vector<std::string> shown;
  for (const auto& r : *rules) shown.push_back(fmt::format("{}|{}|{}", r.match_type, r.pattern, r.target_scope));
  ASSERT_EQ(shown.size(), 10u);  // the eight seeded global rules, acme's, and the global duplicate
  EXPECT_EQ(shown.front(), "prefix|999|all");
  EXPECT_EQ(shown[1], "keyword|resultaat huidig|pl_all");
  EXPECT_EQ(shown[8], "keyword| Tussen |balance_all");
  EXPECT_EQ(shown[9], "prefix|999|all");
  auto other = collect_exclusion_rules(pool(), "default");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->size(), 9u);

  auto suggestions = load_suggestion_rules(pool(), "acme");
  ASSERT_TRUE(suggestions);
  ASSERT_EQ(suggestions->size(), 35u);
  EXPECT_EQ(suggestions->front().prefix, "00");
  EXPECT_EQ(suggestions->front().section_label, "Materiele vaste activa");
  EXPECT_EQ(suggestions->front().scope, "global");
  EXPECT_EQ(suggestions->back().priority, 50);
}

}  // namespace
}  // namespace mendavor::annual_report
