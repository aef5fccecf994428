// The rule store: one bound statement per operation.
#include "coa/rule_store.h"

#include <fmt/format.h>

#include "coa/rule_rows.h"
#include "core/validation.h"
#include "storage/row_decoders.h"

namespace mendavor::coa {
namespace {

constexpr std::string_view kSuggestionColumns =
    "id, scope, company_id, prefix, account_type, section_label, priority, notes";
constexpr std::string_view kExclusionColumns = "id, scope, company_id, match_type, pattern, target_scope, notes";

// The WHERE and ORDER BY of a list, by its scope text; ?1 is the company.
std::string list_sql(std::string_view columns, std::string_view table, std::string_view order, std::string_view scope) {
  if (scope == kScopeCompany) {
    return fmt::format("SELECT {} FROM {} WHERE scope = 'company' AND company_id = ?1 ORDER BY {}", columns, table,
                       order);
  }
  if (scope == kScopeGlobal) {
    return fmt::format("SELECT {} FROM {} WHERE scope = 'global' ORDER BY {}", columns, table, order);
  }
  // "company" sorts before "global": the company's own rules come first.
  return fmt::format("SELECT {} FROM {} WHERE scope = 'global' OR company_id = ?1 ORDER BY scope, {}", columns, table,
                     order);
}

std::string trimmed(std::string_view text) {
  return std::string(trim_white_space(text));
}

// The guard of change and delete, on the row as stored before the statement.
constexpr std::string_view kGuard =
    "id = ?1 AND ((scope = 'company' AND company_id = ?2) OR (?3 = 1 AND scope = 'global'))";

DomainError rule_not_found(std::int64_t id) {
  return DomainError::not_found("rule", std::to_string(id));
}

}  // namespace

Result<std::vector<SuggestionRule>> list_suggestion_rules(storage::Pool& pool, std::string_view scope,
                                                          std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      list_sql(kSuggestionColumns, rule_table(RuleKind::Suggestion), "account_type, prefix", scope), {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) { return read_suggestion_rule_row(row, true); });
}

Result<std::vector<ExclusionRule>> list_exclusion_rules(storage::Pool& pool, std::string_view scope,
                                                        std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      list_sql(kExclusionColumns, rule_table(RuleKind::Exclusion), "match_type, pattern", scope), {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) { return read_exclusion_rule_row(row, true); });
}

Result<std::int64_t> create_suggestion_rule(storage::Pool& pool, const SuggestionRule& rule) {
  std::string prefix = trimmed(rule.prefix);
  std::string section_label = trimmed(rule.section_label);
  if (prefix.empty() || section_label.empty()) {
    return fail(DomainError::validation("prefix en section_label zijn verplicht"));
  }
  return pool.fetch_int(
      "INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, section_label, priority, notes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
      {rule.scope, rule.company_id, prefix, rule.account_type, section_label, rule.priority, rule.notes});
}

Result<std::int64_t> create_exclusion_rule(storage::Pool& pool, const ExclusionRule& rule) {
  if (rule.match_type != "prefix" && rule.match_type != "keyword") {
    return fail(DomainError::validation("error.account_rules.match_type_invalid"));
  }
  std::string pattern = trimmed(rule.pattern);
  if (pattern.empty()) return fail(DomainError::validation("error.account_rules.pattern_required"));
  return pool.fetch_int(
      "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern, target_scope, notes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
      {rule.scope, rule.company_id, rule.match_type, pattern, rule.target_scope, rule.notes});
}

Result<void> update_suggestion_rule(storage::Pool& pool, const RuleGuard& guard, const SuggestionRule& rule) {
  auto changed = TRY(pool.execute(
      fmt::format("UPDATE account_suggestion_rules SET scope = ?4, company_id = ?5, prefix = ?6, account_type = ?7, "
                  "section_label = ?8, priority = ?9, notes = ?10 WHERE {}",
                  kGuard),
      {guard.id, guard.company_id, guard.allow_global, rule.scope, rule.company_id, trimmed(rule.prefix),
       rule.account_type, trimmed(rule.section_label), rule.priority, rule.notes}));
  if (changed == 0) return fail(rule_not_found(guard.id));
  return {};
}

Result<void> update_exclusion_rule(storage::Pool& pool, const RuleGuard& guard, const ExclusionRule& rule) {
  auto changed = TRY(pool.execute(
      fmt::format("UPDATE account_exclusion_rules SET scope = ?4, company_id = ?5, match_type = ?6, pattern = ?7, "
                  "target_scope = ?8, notes = ?9 WHERE {}",
                  kGuard),
      {guard.id, guard.company_id, guard.allow_global, rule.scope, rule.company_id, rule.match_type,
       trimmed(rule.pattern), rule.target_scope, rule.notes}));
  if (changed == 0) return fail(rule_not_found(guard.id));
  return {};
}

Result<void> delete_rule(storage::Pool& pool, RuleKind kind, const RuleGuard& guard) {
  auto changed = TRY(pool.execute(fmt::format("DELETE FROM {} WHERE {}", rule_table(kind), kGuard),
                                  {guard.id, guard.company_id, guard.allow_global}));
  if (changed == 0) return fail(rule_not_found(guard.id));
  return {};
}

}  // namespace mendavor::coa
