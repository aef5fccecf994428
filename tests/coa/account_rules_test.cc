// The scope rule and how suggestion and exclusion rules match ledger accounts.
#include "coa/account_rules.h"

#include <gtest/gtest.h>

#include "coa/account_rules_json.h"
#include "json/record.h"

namespace mendavor::coa {
namespace {

TEST(RuleScopeTest, OnlyExactGlobalOrCompanyWithACompanyPass) {
  struct Case {
    std::string_view scope;
    std::optional<std::string> company;
    std::string_view error;  // empty: passes
  };
  const Case cases[] = {
      {"global", std::nullopt, ""},
      {"global", "acme", ""},
      {"company", "acme", ""},
      {"company", std::nullopt, "scope='company' vereist company_id"},
      {"company", "", "scope='company' vereist company_id"},
      {"Global", std::nullopt, "scope moet 'global' of 'company' zijn"},
      {" global", std::nullopt, "scope moet 'global' of 'company' zijn"},
      {"", "acme", "scope moet 'global' of 'company' zijn"},
  };
  for (const Case& c : cases) {
    auto checked = validate_rule_scope(c.scope, c.company);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.scope;
    } else {
      ASSERT_FALSE(checked) << c.scope;
      EXPECT_EQ(checked.error(), DomainError::validation(std::string(c.error))) << c.scope;
    }
  }
}

TEST(RuleKindTest, KindWordsAreExact) {
  EXPECT_EQ(parse_rule_kind("suggestion"), RuleKind::Suggestion);
  EXPECT_EQ(parse_rule_kind("exclusion"), RuleKind::Exclusion);
  EXPECT_FALSE(parse_rule_kind("suggestions"));
  EXPECT_FALSE(parse_rule_kind("Exclusion"));
  EXPECT_FALSE(parse_rule_kind("both"));
  EXPECT_EQ(default_copy_kinds(), (std::vector<std::string>{"suggestion", "exclusion"}));
}

SuggestionRule suggestion(std::string scope, std::string prefix, std::string type, std::string label,
                          std::int64_t priority) {
  return {std::nullopt,    std::move(scope), std::nullopt, std::move(prefix),
          std::move(type), std::move(label), priority,     std::nullopt};
}

LedgerAccount account(std::string id, AccountType type, std::string description = "") {
  return {"acme", std::move(id), std::move(description), type, std::nullopt, std::nullopt};
}

TEST(SuggestionMatchTest, LongestPrefixThenCompanyThenPriority) {
  const std::vector<SuggestionRule> rules = {
      suggestion("global", "4", "any", "G4", 500),
      suggestion("global", "45", "ProfitLoss", "G45", 100),
      suggestion("company", "45", "ProfitLoss", "C45", 1),
      suggestion("global", "451", "Balance", "G451 balance only", 900),
      suggestion("global", "46", "any", "G46 low", 1),
      suggestion("global", "46", "any", "G46 high", 2),
      suggestion("global", "46", "any", "G46 high too", 2),
  };
  struct Case {
    std::string id;
    AccountType type;
    std::string_view label;  // empty: no rule fits
  };
  const Case cases[] = {
      {"45100", AccountType::ProfitLoss, "C45"},  // the Balance-only 451 does not fit; company wins at 2 digits
      {"45100", AccountType::Balance, "G451 balance only"},
      {"47000", AccountType::ProfitLoss, "G4"},
      {"46000", AccountType::ProfitLoss, "G46 high"},  // higher priority; the first of equals
      {"80000", AccountType::ProfitLoss, ""},
      {"4", AccountType::Balance, "G4"},
  };
  for (const Case& c : cases) {
    const SuggestionRule* best = best_suggestion(rules, account(c.id, c.type));
    if (c.label.empty()) {
      EXPECT_EQ(best, nullptr) << c.id;
    } else {
      ASSERT_NE(best, nullptr) << c.id;
      EXPECT_EQ(best->section_label, c.label) << c.id;
    }
  }
}

TEST(ExclusionMatchTest, PrefixAndKeywordRulesWithinTheirBlocks) {
  const std::vector<ExclusionRule> rules = {
      {std::nullopt, "global", std::nullopt, "prefix", "999", "all", std::nullopt},
      {std::nullopt, "global", std::nullopt, "keyword", "Resultaat Huidig", "pl_all", std::nullopt},
      {std::nullopt, "company", "acme", "keyword", "privé", "balance_all", std::nullopt},
      {std::nullopt, "global", std::nullopt, "Keyword", "kas", "all", std::nullopt},  // no such match type
  };
  struct Case {
    LedgerAccount account;
    ReportBlock block;
    bool excluded;
  };
  const Case cases[] = {
      {account("99900", AccountType::Balance), ReportBlock::Balance, true},
      {account("99900", AccountType::ProfitLoss), ReportBlock::ProfitLoss, true},
      {account("09990", AccountType::Balance), ReportBlock::Balance, false},
      {account("08000", AccountType::ProfitLoss, "RESULTAAT HUIDIG BOEKJAAR"), ReportBlock::ProfitLoss, true},
      {account("08000", AccountType::Balance, "Resultaat huidig boekjaar"), ReportBlock::Balance, false},
      {account("21000", AccountType::Balance, "PRIVÉ-opnamen"), ReportBlock::Balance, true},
      {account("21000", AccountType::ProfitLoss, "Privé-opnamen"), ReportBlock::ProfitLoss, false},
      {account("10000", AccountType::Balance, "Kas"), ReportBlock::Balance, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_excluded(rules, c.account, c.block), c.excluded) << c.account.id << " " << c.account.description;
  }
}

TEST(RuleJsonTest, ReadsDefaultsAndWritesOnlyWhatIsThere) {
  json::Error error;
  SuggestionRule s;
  ASSERT_TRUE(
      json::read_whole(R"({"scope": "global", "prefix": "45", "section_label": "Kantoor", "id": 99})", s, error))
      << error.describe();
  EXPECT_EQ(s.account_type, "any");
  EXPECT_EQ(s.priority, 0);
  EXPECT_EQ(s.id, 99);
  s.id.reset();
  EXPECT_EQ(
      json::write_to_string(s),
      R"({"id":null,"scope":"global","prefix":"45","account_type":"any","section_label":"Kantoor","priority":0})");

  ExclusionRule e;
  ASSERT_TRUE(json::read_whole(R"({"scope": "company", "company_id": "acme", "match_type": "prefix",
      "pattern": "999", "notes": "n"})",
                               e, error));
  EXPECT_EQ(e.target_scope, "pl_all");
  EXPECT_EQ(json::write_to_string(e),
            R"({"id":null,"scope":"company","company_id":"acme","match_type":"prefix","pattern":"999",)"
            R"("target_scope":"pl_all","notes":"n"})");

  SuggestionRule refused;
  EXPECT_FALSE(json::read_whole(R"({"scope": "global", "prefix": "4", "section_label": "x", "priority": null})",
                                refused, error));
  EXPECT_FALSE(json::read_whole(R"({"scope": "global", "section_label": "x"})", refused, error));
  EXPECT_EQ(error.message, "missing field `prefix`");
}

TEST(DefaultRulesTest, TheBuiltInSetHasItsSizeAndEnds) {
  EXPECT_EQ(DEFAULT_SUGGESTION_RULES.front().prefix, "00");
  EXPECT_EQ(DEFAULT_SUGGESTION_RULES.back().prefix, "99");
  EXPECT_EQ(DEFAULT_SUGGESTION_RULES.back().priority, 50);
  EXPECT_EQ(DEFAULT_EXCLUSION_RULES.front().pattern, "999");
  EXPECT_EQ(DEFAULT_EXCLUSION_RULES.front().target_scope, "all");
}

}  // namespace
}  // namespace mendavor::coa
