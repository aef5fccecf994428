// The rule store and the rule exchange on a migrated database (which holds the seeded global
// rules: 35 suggestions and 8 exclusions).
#include <gtest/gtest.h>

#include "coa/rule_exchange.h"
#include "coa/rule_store.h"
#include "support/migrated_database.h"

namespace mendavor::coa {
namespace {

class RuleStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  std::int64_t count(std::string_view table, std::string_view where = "1") {
    auto n = pool().fetch_int(fmt::format("SELECT COUNT(*) FROM {} WHERE {}", table, where));
    EXPECT_TRUE(n);
    return n.value_or(-1);
  }

  std::int64_t add_suggestion(std::string scope, std::optional<std::string> company, std::string prefix,
                              std::string label = "Sectie") {
    auto id = create_suggestion_rule(pool(), {std::nullopt, std::move(scope), std::move(company), std::move(prefix),
                                              "any", std::move(label), 5, std::nullopt});
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }

  std::int64_t add_exclusion(std::string scope, std::optional<std::string> company, std::string pattern) {
    auto id = create_exclusion_rule(pool(), {std::nullopt, std::move(scope), std::move(company), "keyword",
                                             std::move(pattern), "pl_all", std::nullopt});
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }
};

std::vector<std::string> prefixes(const std::vector<SuggestionRule>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) out.push_back(r.scope + ":" + r.company_id.value_or("-") + ":" + r.prefix);
  return out;
}

TEST_F(RuleStoreTest, ListsBySelectionCompanyRulesFirst) {
  add_suggestion("company", "acme", "81");
  add_suggestion("company", "acme", "80");
  add_suggestion("company", "beta", "70");
  auto all = list_suggestion_rules(pool(), "all", "acme");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 37u);
  EXPECT_EQ(prefixes(*all)[0], "company:acme:80");
  EXPECT_EQ(prefixes(*all)[1], "company:acme:81");
  EXPECT_EQ((*all)[2].scope, "global");
  EXPECT_TRUE((*all)[2].id);

  EXPECT_EQ(prefixes(*list_suggestion_rules(pool(), "company", "acme")),
            (std::vector<std::string>{"company:acme:80", "company:acme:81"}));
  EXPECT_EQ(list_suggestion_rules(pool(), "global", "acme")->size(), 35u);
  EXPECT_EQ(list_suggestion_rules(pool(), "Company", "beta")->size(), 36u);  // any other text lists like "all"
  EXPECT_EQ(list_exclusion_rules(pool(), "all", "acme")->size(), 8u);
}

TEST_F(RuleStoreTest, CreateTrimsChecksInOrderAndLeavesValuesToTheTables) {
  SuggestionRule blank{std::nullopt, "global", std::nullopt, "  ", "any", "x", 0, std::nullopt};
  EXPECT_EQ(create_suggestion_rule(pool(), blank).error(),
            DomainError::validation("prefix en section_label zijn verplicht"));

  ExclusionRule e{std::nullopt, "global", std::nullopt, "Keyword", "  ", "pl_all", std::nullopt};
  EXPECT_EQ(create_exclusion_rule(pool(), e).error(),
            DomainError::validation("error.account_rules.match_type_invalid"));
  e.match_type = "prefix";
  EXPECT_EQ(create_exclusion_rule(pool(), e).error(), DomainError::validation("error.account_rules.pattern_required"));
  e.pattern = " 999 ";
  auto id = create_exclusion_rule(pool(), e);
  ASSERT_TRUE(id);
  EXPECT_EQ(count("account_exclusion_rules", fmt::format("id = {} AND pattern = '999'", *id)), 1);

  e.target_scope = "everything";
  auto refused = create_exclusion_rule(pool(), e);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));  // the table's CHECK
  SuggestionRule lower{std::nullopt, "global", std::nullopt, "45", "balance", "x", 0, std::nullopt};
  EXPECT_TRUE(create_suggestion_rule(pool(), lower).error().is(DomainError::Kind::Validation));
}

TEST_F(RuleStoreTest, ChangesAndDeletesReachOnlyWhatTheGuardAllows) {
  std::int64_t acme = add_suggestion("company", "acme", "80");
  std::int64_t global = add_suggestion("global", std::nullopt, "81");
  SuggestionRule change{std::nullopt, "company", "acme", " 82 ", "any", "Nieuw", 0, std::nullopt};

  struct Case {
    RuleGuard guard;
    bool passes;
  };
  const Case cases[] = {
      {{acme, "beta", false}, false},    // a company rule of another company
      {{global, "acme", false}, false},  // a global rule without allow_global
      {{acme + global + 100, "acme", true}, false},
      {{acme, "acme", false}, true},
      {{global, "acme", true}, true},  // and it becomes acme's company rule
  };
  for (const Case& c : cases) {
    auto updated = update_suggestion_rule(pool(), c.guard, change);
    EXPECT_EQ(updated.has_value(), c.passes) << c.guard.id;
    if (!c.passes) {
      EXPECT_EQ(updated.error(), DomainError::not_found("rule", std::to_string(c.guard.id)));
    }
  }
  EXPECT_EQ(count("account_suggestion_rules", "prefix = '82' AND company_id = 'acme' AND priority = 0"), 2);

  EXPECT_TRUE(delete_rule(pool(), RuleKind::Suggestion, {acme, "acme", false}));
  EXPECT_EQ(delete_rule(pool(), RuleKind::Suggestion, {acme, "acme", false}).error(),
            DomainError::not_found("rule", std::to_string(acme)));
  std::int64_t excl = add_exclusion("global", std::nullopt, "tijdelijk");
  EXPECT_FALSE(delete_rule(pool(), RuleKind::Exclusion, {excl, "acme", false}));
  EXPECT_TRUE(delete_rule(pool(), RuleKind::Exclusion, {excl, "acme", true}));
}

TEST_F(RuleStoreTest, ExportSelectsTheCompanyAndOptionallyTheGlobalRules) {
  add_suggestion("company", "acme", "80");
  add_suggestion("company", "beta", "70");
  add_exclusion("company", "acme", "privé");

  auto own = export_rules(pool(), "acme", false, "both");
  ASSERT_TRUE(own);
  ASSERT_EQ(own->suggestions.size(), 1u);
  EXPECT_FALSE(own->suggestions[0].id);
  EXPECT_EQ(own->suggestions[0].company_id, "acme");
  EXPECT_EQ(own->exclusions.size(), 1u);

  auto with_global = export_rules(pool(), "acme", true, "suggestion");
  EXPECT_EQ(with_global->suggestions.size(), 36u);
  EXPECT_TRUE(with_global->exclusions.empty());
  auto none = export_rules(pool(), "acme", true, "Both");
  EXPECT_TRUE(none->suggestions.empty() && none->exclusions.empty());
}

TEST_F(RuleStoreTest, ImportMergesOrReplacesAndSkipsKnownGlobalRules) {
  add_suggestion("company", "beta", "70");
  add_suggestion("company", "beta", "71");
  RuleSet doc;
  doc.suggestions = {
      {std::nullopt, "company", "acme", "80", "any", "Omzet", 1, std::nullopt},
      {std::nullopt, "global", "acme", "60", "any", "Nieuw globaal", 1, std::nullopt},
      {std::nullopt, "global", std::nullopt, "60", "any", "Nieuw globaal", 9, std::nullopt},  // twice: once
      {std::nullopt, "global", std::nullopt, "00", "Balance", "Materiele vaste activa", 10, std::nullopt},  // seeded
      {std::nullopt, "company", std::nullopt, "81", "any", "Zonder bedrijf", 1, std::nullopt},
  };
  doc.exclusions = {{std::nullopt, "global", std::nullopt, "prefix", "999", "pl_all", std::nullopt}};

  auto replaced = import_rules(pool(), "beta", true, doc);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(replaced->suggestions, 3u);
  EXPECT_EQ(replaced->exclusions, 0u);
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'beta'"), 2);  // 80 and 81, moved to beta
  EXPECT_EQ(count("account_suggestion_rules", "prefix = '60' AND company_id IS NULL"), 1);
  EXPECT_EQ(count("account_suggestion_rules", "prefix = '00' AND priority = 100"), 1);

  auto merged = import_rules(pool(), std::nullopt, false, doc);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->suggestions, 2u);  // the company entries again; the globals exist now
  EXPECT_EQ(count("account_suggestion_rules", "scope = 'company' AND company_id = 'acme' AND prefix = '80'"), 1);
  EXPECT_EQ(count("account_suggestion_rules", "scope = 'company' AND company_id IS NULL"), 1);

  EXPECT_EQ(import_rules(pool(), std::nullopt, true, doc).error(),
            DomainError::validation("error.account_rules.replace_needs_company"));
}

TEST_F(RuleStoreTest, AFailedImportKeepsTheRulesThatReplaceWouldHaveDeleted) {
  add_suggestion("company", "beta", "70");
  RuleSet doc;
  doc.suggestions = {{std::nullopt, "company", std::nullopt, "80", "balance", "Fout", 0, std::nullopt}};
  auto failed = import_rules(pool(), "beta", true, doc);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(DomainError::Kind::Validation));
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'beta' AND prefix = '70'"), 1);
}

TEST_F(RuleStoreTest, RestoreAddsOnlyMissingDefaultsAndChangesNothing) {
  auto untouched = restore_default_rules(pool());
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->suggestions, 0u);  // the seed's notes differ; notes are never compared
  EXPECT_EQ(untouched->exclusions, 0u);

  ASSERT_TRUE(pool().execute("DELETE FROM account_exclusion_rules WHERE pattern = '999'"));
  ASSERT_TRUE(pool().execute("UPDATE account_suggestion_rules SET priority = 10 WHERE prefix = '00'"));
  auto restored = restore_default_rules(pool());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->suggestions, 0u);
  EXPECT_EQ(restored->exclusions, 1u);
  EXPECT_EQ(count("account_exclusion_rules",
                  "pattern = '999' AND target_scope = 'all' AND notes = 'Technische/afsluitrekeningen' "
                  "AND company_id IS NULL AND scope = 'global'"),
            1);
  EXPECT_EQ(count("account_suggestion_rules", "prefix = '00' AND priority = 10"), 1);
}

TEST_F(RuleStoreTest, CopyTakesOnlyTheSourceCompanyRules) {
  std::int64_t a80 = add_suggestion("company", "acme", "80");
  add_suggestion("company", "acme", "81");
  std::int64_t beta = add_suggestion("company", "beta", "70");
  std::int64_t global = add_suggestion("global", std::nullopt, "60");

  EXPECT_EQ(copy_company_rules(pool(), RuleKind::Suggestion, "acme", "gamma", {}).value(), 2u);
  const std::int64_t chosen[] = {a80, beta, global};
  EXPECT_EQ(copy_company_rules(pool(), RuleKind::Suggestion, "acme", "delta", chosen).value(), 1u);
  const std::int64_t foreign[] = {beta, global};
  EXPECT_EQ(copy_company_rules(pool(), RuleKind::Suggestion, "acme", "delta", foreign).value(), 0u);
  EXPECT_EQ(copy_company_rules(pool(), RuleKind::Suggestion, "acme", "acme", {}).value(), 2u);  // doubles
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'acme'"), 4);
  EXPECT_EQ(count("account_suggestion_rules", "company_id = 'delta' AND prefix = '80' AND priority = 5"), 1);
}

TEST_F(RuleStoreTest, PromoteMakesTheListedRulesGlobal) {
  std::int64_t acme = add_exclusion("company", "acme", "privé");
  std::int64_t beta = add_exclusion("company", "beta", "auto");
  std::int64_t global = add_exclusion("global", std::nullopt, "tijdelijk");
  const std::int64_t ids[] = {beta, acme, global, 424242};
  EXPECT_EQ(rule_owners(pool(), RuleKind::Exclusion, ids).value(), (std::vector<std::string>{"acme", "beta"}));
  EXPECT_EQ(promote_rules(pool(), RuleKind::Exclusion, ids).value(), 3u);
  EXPECT_EQ(count("account_exclusion_rules", "scope = 'company'"), 0);
  EXPECT_EQ(count("account_exclusion_rules", "pattern = 'privé' AND company_id IS NULL"), 1);
}

}  // namespace
}  // namespace mendavor::coa
