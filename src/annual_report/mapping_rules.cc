// The rule readers. A company's view is two index searches joined by UNION ALL: the global rules
// (scope 'global') and the company's own (scope 'company' and its id); the table allows no other
// scope, so this is "global, or the company's". INDEXED BY keeps the planner from walking the
// whole table once its statistics show it small, so that the company rules of every other
// company are never read. The id order is made here.
#include "annual_report/mapping_rules.h"

#include <algorithm>

namespace mendavor::annual_report {
namespace {

// The company's view of a rule table, by ascending id (the order rules were stored in).
Result<std::vector<storage::Row>> company_view(storage::Pool& pool, std::string_view sql, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(sql, {company_id}));
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(TRY(rows[i].int64("id")), i);
  std::sort(order.begin(), order.end());
  std::vector<storage::Row> sorted;
  sorted.reserve(rows.size());
  for (const auto& [id, at] : order) sorted.push_back(std::move(rows[at]));
  return sorted;
}

}  // namespace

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
  auto rows =
      TRY(company_view(pool,
                       "SELECT id, scope, prefix, account_type, section_label, priority FROM account_suggestion_rules "
                       "INDEXED BY idx_suggestion_rules_scope WHERE scope = 'global' UNION ALL "
                       "SELECT id, scope, prefix, account_type, section_label, priority FROM "
                       "account_suggestion_rules INDEXED BY idx_suggestion_rules_scope "
                       "WHERE scope = 'company' AND company_id = ?1",
                       company_id));
  return collect_suggestion_rules(rows);
}

const coa::SuggestionRule* find_suggestion_rule(std::span<const coa::SuggestionRule> rules, std::string_view account_id,
                                                std::string_view account_type) {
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
    if (rule.prefix.size() > best->prefix.size() ||
        (rule.prefix.size() == best->prefix.size() &&
         ((company && !best_company) || (company == best_company && rule.priority >= best->priority)))) {
      best = &rule;
    }
  }
  return best;
}

Result<std::vector<coa::ExclusionRule>> collect_exclusion_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(company_view(pool,
                               "SELECT id, match_type, pattern, target_scope FROM account_exclusion_rules "
                               "INDEXED BY idx_exclusion_rules_scope WHERE scope = 'global' UNION ALL "
                               "SELECT id, match_type, pattern, target_scope FROM account_exclusion_rules "
                               "INDEXED BY idx_exclusion_rules_scope WHERE scope = 'company' AND company_id = ?1",
                               company_id));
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

}  // namespace mendavor::annual_report
