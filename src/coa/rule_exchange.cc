// Export, import, copy, promote and restore of account rules.
#include "coa/rule_exchange.h"

#include <unordered_set>

#include <fmt/format.h>

#include "coa/rule_rows.h"
#include "storage/row_decoders.h"

namespace mendavor::coa {
namespace {

// Rule ids travel as one JSON array bound to a single parameter and unpacked with json_each, so a
// long id list never meets SQLite's limit on numbered parameters.
std::string id_list_json(std::span<const std::int64_t> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

// The exported rules of company ?1, each branch one search of the scope index (the table admits
// no scope but these two, so the pair is "global, or the company's"); INDEXED BY keeps the
// planner from reading the whole table once statistics show it small.
std::string export_statement(std::string_view table, std::string_view index, std::string_view columns,
                             bool include_global) {
  std::string own = fmt::format("SELECT id, {} FROM {} INDEXED BY {} WHERE scope = 'company' AND company_id = ?1",
                                columns, table, index);
  if (!include_global) return own + " ORDER BY id";
  return fmt::format("SELECT id, {} FROM {} INDEXED BY {} WHERE scope = 'global' UNION ALL {} ORDER BY id", columns,
                     table, index, own);
}

template <class Tx>
Result<bool> global_suggestion_exists(Tx& tx, std::string_view prefix, std::string_view account_type,
                                      std::string_view section_label) {
  auto count = TRY(tx.fetch_int(
      "SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global' AND prefix = ?1 AND account_type = ?2 "
      "AND section_label = ?3",
      {prefix, account_type, section_label}));
  return count > 0;
}

// The scope index: the planner would otherwise read the whole table for the global rules.
template <class Tx>
Result<bool> global_exclusion_exists(Tx& tx, std::string_view match_type, std::string_view pattern) {
  auto count =
      TRY(tx.fetch_int("SELECT COUNT(*) FROM account_exclusion_rules INDEXED BY idx_exclusion_rules_scope "
                       "WHERE scope = 'global' AND match_type = ?1 AND pattern = ?2",
                       {match_type, pattern}));
  return count > 0;
}

constexpr std::string_view kInsertSuggestion =
    "INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, section_label, priority, notes) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertExclusion =
    "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern, target_scope, notes) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

}  // namespace

Result<RuleSet> export_rules(storage::Pool& pool, std::string_view company_id, bool include_global,
                             std::string_view kind) {
  RuleSet out;
  bool suggestions = kind == "both" || kind == "suggestion";
  bool exclusions = kind == "both" || kind == "exclusion";
  if (suggestions) {
    auto rows = TRY(pool.fetch_all(
        export_statement("account_suggestion_rules", "idx_suggestion_rules_scope",
                         "scope, company_id, prefix, account_type, section_label, priority, notes", include_global),
        {company_id}));
    out.suggestions =
        TRY(storage::decode_rows(rows, [](const storage::Row& row) { return read_suggestion_rule_row(row, false); }));
  }
  if (exclusions) {
    auto rows = TRY(
        pool.fetch_all(export_statement("account_exclusion_rules", "idx_exclusion_rules_scope",
                                        "scope, company_id, match_type, pattern, target_scope, notes", include_global),
                       {company_id}));
    out.exclusions =
        TRY(storage::decode_rows(rows, [](const storage::Row& row) { return read_exclusion_rule_row(row, false); }));
  }
  return out;
}

Result<ImportCounts> import_rules(storage::Pool& pool, const std::optional<std::string>& company_id, bool replace,
                                  const RuleSet& rules) {
  if (replace && !company_id) return fail(DomainError::validation("error.account_rules.replace_needs_company"));
  // Immediate: the lookups decide the inserts, and a transaction that read first could not take
  // the write lock after another connection's write (SQLite refuses at once rather than waiting).
  auto tx = TRY(pool.begin_immediate());
  if (replace) TRY(delete_company_rules(tx, *company_id));
  const ImportCounts counts = TRY(insert_rules(tx, company_id, rules));
  TRY(tx.commit());
  return counts;
}

Result<void> delete_company_rules(storage::DbTransaction& tx, std::string_view company_id) {
  TRY(tx.execute("DELETE FROM account_suggestion_rules WHERE scope = 'company' AND company_id = ?1", {company_id}));
  TRY(tx.execute("DELETE FROM account_exclusion_rules WHERE scope = 'company' AND company_id = ?1", {company_id}));
  return {};
}

Result<ImportCounts> insert_rules(storage::DbTransaction& tx, const std::optional<std::string>& company_id,
                                  const RuleSet& rules) {
  auto target_company = [&](std::string_view scope, const std::optional<std::string>& own) {
    if (scope != kScopeCompany) return std::optional<std::string>();
    return company_id ? company_id : own;
  };
  ImportCounts counts;
  for (const SuggestionRule& rule : rules.suggestions) {
    if (rule.scope == kScopeGlobal &&
        TRY(global_suggestion_exists(tx, rule.prefix, rule.account_type, rule.section_label))) {
      continue;
    }
    TRY(tx.execute(kInsertSuggestion, {rule.scope, target_company(rule.scope, rule.company_id), rule.prefix,
                                       rule.account_type, rule.section_label, rule.priority, rule.notes}));
    ++counts.suggestions;
  }
  for (const ExclusionRule& rule : rules.exclusions) {
    if (rule.scope == kScopeGlobal && TRY(global_exclusion_exists(tx, rule.match_type, rule.pattern))) continue;
    TRY(tx.execute(kInsertExclusion, {rule.scope, target_company(rule.scope, rule.company_id), rule.match_type,
                                      rule.pattern, rule.target_scope, rule.notes}));
    ++counts.exclusions;
  }
  return counts;
}

Result<ImportCounts> restore_default_rules(storage::Pool& pool) {
  ImportCounts counts;
  // Immediate: the lookups decide the inserts, and a transaction that read first could not take
  // the write lock after another connection's write (SQLite refuses at once rather than waiting).
  auto tx = TRY(pool.begin_immediate());
  for (const DefaultSuggestionRule& rule : DEFAULT_SUGGESTION_RULES) {
    if (TRY(global_suggestion_exists(tx, rule.prefix, rule.account_type, rule.section_label))) continue;
    TRY(tx.execute(kInsertSuggestion, {kScopeGlobal, nullptr, rule.prefix, rule.account_type, rule.section_label,
                                       rule.priority, rule.notes}));
    ++counts.suggestions;
  }
  for (const DefaultExclusionRule& rule : DEFAULT_EXCLUSION_RULES) {
    if (TRY(global_exclusion_exists(tx, rule.match_type, rule.pattern))) continue;
    TRY(tx.execute(kInsertExclusion,
                   {kScopeGlobal, nullptr, rule.match_type, rule.pattern, rule.target_scope, rule.notes}));
    ++counts.exclusions;
  }
  TRY(tx.commit());
  return counts;
}

Result<std::uint64_t> copy_company_rules(storage::Pool& pool, RuleKind kind, std::string_view source,
                                         std::string_view target, std::span<const std::int64_t> rule_ids) {
  std::string_view columns = kind == RuleKind::Suggestion ? "prefix, account_type, section_label, priority, notes"
                                                          : "match_type, pattern, target_scope, notes";
  auto sql = fmt::format(
      "INSERT INTO {0} (scope, company_id, {1}) SELECT 'company', ?2, {1} FROM {0} "
      "WHERE scope = 'company' AND company_id = ?1 AND (?3 = 0 OR id IN (SELECT value FROM json_each(?4)))",
      rule_table(kind), columns);
  auto inserted = TRY(pool.execute(sql, {source, target, !rule_ids.empty(), id_list_json(rule_ids)}));
  return static_cast<std::uint64_t>(inserted);
}

Result<ImportCounts> copy_company_rule_kinds(storage::Pool& pool, std::span<const std::string> kinds,
                                             std::string_view source, std::string_view target,
                                             std::span<const std::int64_t> rule_ids) {
  ImportCounts copied;
  for (const std::string& text : kinds) {
    auto kind = parse_rule_kind(text);
    if (!kind) return fail(DomainError::validation(fmt::format("onbekende kind '{}'", text)));
    const std::uint64_t count = TRY(copy_company_rules(pool, *kind, source, target, rule_ids));
    (*kind == RuleKind::Suggestion ? copied.suggestions : copied.exclusions) = count;
  }
  return copied;
}

Result<std::vector<std::string>> rule_owners(storage::Pool& pool, RuleKind kind,
                                             std::span<const std::int64_t> rule_ids) {
  auto rows = TRY(pool.fetch_all(
      fmt::format("SELECT DISTINCT company_id FROM {} WHERE scope = 'company' AND company_id IS NOT NULL "
                  "AND id IN (SELECT value FROM json_each(?1)) ORDER BY company_id",
                  rule_table(kind)),
      {id_list_json(rule_ids)}));
  return storage::decode_rows(rows, [](const storage::Row& row) { return row.text("company_id"); });
}

Result<void> require_rules(storage::Pool& pool, RuleKind kind, std::span<const std::int64_t> rule_ids) {
  auto rows = TRY(
      pool.fetch_all(fmt::format("SELECT id FROM {} WHERE id IN (SELECT value FROM json_each(?1))", rule_table(kind)),
                     {id_list_json(rule_ids)}));
  std::unordered_set<std::int64_t> found;
  for (const storage::Row& row : rows) found.insert(TRY(row.int64("id")));
  for (std::int64_t id : rule_ids) {
    if (!found.contains(id)) return fail(DomainError::not_found("rule", std::to_string(id)));
  }
  return {};
}

Result<std::uint64_t> promote_rules(storage::Pool& pool, RuleKind kind, std::span<const std::int64_t> rule_ids) {
  auto changed = TRY(pool.execute(
      fmt::format("UPDATE {} SET scope = 'global', company_id = NULL WHERE id IN (SELECT value FROM json_each(?1))",
                  rule_table(kind)),
      {id_list_json(rule_ids)}));
  return static_cast<std::uint64_t>(changed);
}

}  // namespace mendavor::coa
