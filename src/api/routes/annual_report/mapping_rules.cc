// The rule readers. `scope = 'global' OR (scope = 'company' AND company_id = ?1)` is the same set
// as "global, or the company's" (the table allows no other scope) and reaches both halves through
// the scope index instead of reading the whole table.
#include "api/routes/annual_report/mapping_rules.h"

namespace mendavor::api::annual_report {

// Loads the rules for placing accounts from the database and picks the one that fits an account
// best. Suggestion rules are fetched in id order and turned into records here, and
// find_suggestion_rule lets that order settle its last tie. Exclusion rules are only loaded, not
// applied. A column that cannot be read fails the whole list, so no caller works with part of the
// rules.
Result<std::vector<coa::SuggestionRule>> collect_suggestion_rules(std::span<const storage::Row> rows) {
  std::vector<coa::SuggestionRule> rules;
  rules.reserve(rows.size());
  for (const storage::Row& row : rows) {
    coa::SuggestionRule rule;
    rule.scope = TRY(row.text("scope"));
    rule.prefix = TRY(row.text("prefix"));
    rule.account_type = TRY(row.text("account_type"));
    rule.section_label = TRY(row.text("section_label"));
    rule.priority = TRY(row.int64("priority"));
    rules.push_back(std::move(rule));
  }
  return rules;
}

Result<std::vector<coa::SuggestionRule>> load_suggestion_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT scope, prefix, account_type, section_label, priority FROM account_suggestion_rules "
      "WHERE scope = 'global' OR (scope = 'company' AND company_id = ?1) ORDER BY id",
      {company_id}));
  return collect_suggestion_rules(rows);
}

// The result points into `rules`, so it is valid only as long as the caller keeps them; null means
// no rule fits. For account 4210, a company rule with prefix "42" and priority 0 beats a global
// "42" with priority 9, and both beat any rule with prefix "4".
const coa::SuggestionRule* find_suggestion_rule(std::span<const coa::SuggestionRule> rules,
                                                std::string_view account_id, std::string_view account_type) {
  const coa::SuggestionRule* best = nullptr;
  for (const coa::SuggestionRule& rule : rules) {
    if (!account_id.starts_with(rule.prefix)) continue;
    if (rule.account_type != "any" && rule.account_type != account_type) continue;
    if (best == nullptr) {
      best = &rule;
      continue;
    }
    const bool company = rule.scope == coa::kScopeCompany;
    const bool best_company = best->scope == coa::kScopeCompany;
    // The longer prefix wins, then company over global, then the higher priority. With `>=` a full
    // tie goes to the later rule, which is the one with the higher id when the rules come from
    // load_suggestion_rules.
    if (rule.prefix.size() > best->prefix.size() ||
        (rule.prefix.size() == best->prefix.size() &&
         ((company && !best_company) || (company == best_company && rule.priority >= best->priority)))) {
      best = &rule;
    }
  }
  return best;
}

// The rules keep their id order.
Result<std::vector<coa::ExclusionRule>> collect_exclusion_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT match_type, pattern, target_scope FROM account_exclusion_rules "
      "WHERE scope = 'global' OR (scope = 'company' AND company_id = ?1) ORDER BY id",
      {company_id}));
  std::vector<coa::ExclusionRule> rules;
  rules.reserve(rows.size());
  for (const storage::Row& row : rows) {
    coa::ExclusionRule rule;
    rule.match_type = TRY(row.text("match_type"));
    rule.pattern = TRY(row.text("pattern"));
    rule.target_scope = TRY(row.text("target_scope"));
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace mendavor::api::annual_report
