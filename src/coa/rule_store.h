// The store of the account suggestion and exclusion rules (tables `account_suggestion_rules` and
// `account_exclusion_rules`): list, create, change and delete one rule.
//
// Each operation is one statement on a pooled connection, outside any explicit transaction. A
// database failure, a table check broken by a value (`account_type`, `match_type`,
// `target_scope`, `scope`) included, is Storage with the database's text; a row that does not
// read fails the whole list. Company and permission checks are the caller's. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coa/account_rules.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::coa {

// Which rules a list shows, by the list's `scope` text (exact):
//   "company": the company rules of `company_id`;
//   "global": the global rules (the company plays no part);
//   anything else: the global rules and the rules whose company_id is `company_id`, company rules first.
// Suggestions are ordered by account_type, prefix; exclusions by match_type, pattern.
Result<std::vector<SuggestionRule>> list_suggestion_rules(storage::Pool& pool, std::string_view scope,
                                                          std::string_view company_id);
Result<std::vector<ExclusionRule>> list_exclusion_rules(storage::Pool& pool, std::string_view scope,
                                                        std::string_view company_id);

// Stores a new rule; its id. The rule's own id is ignored. Checks, in order: a suggestion's
// `prefix` and `section_label` trimmed of white space must not be empty (Validation "prefix en
// section_label zijn verplicht"); an exclusion's `match_type` must be exactly "prefix" or
// "keyword" (Validation "error.account_rules.match_type_invalid") and its trimmed `pattern` not
// empty ("error.account_rules.pattern_required"). Texts are stored trimmed (prefix,
// section_label, pattern) or as given (the rest). The scope rule is the caller's.
Result<std::int64_t> create_suggestion_rule(storage::Pool& pool, const SuggestionRule& rule);
Result<std::int64_t> create_exclusion_rule(storage::Pool& pool, const ExclusionRule& rule);

// Which stored rule a change or delete may touch: the rule `id` when, as stored before the change,
// it is a company rule of `company_id`, or a global rule while `allow_global` is set.
struct RuleGuard {
  std::int64_t id = 0;
  std::string company_id;
  bool allow_global = false;
};

// Replaces every column of the guarded rule with `rule` (prefix, section_label and pattern
// trimmed; nothing else checked). Failure: NotFound("rule", the id in decimal) when no row passes
// the guard.
Result<void> update_suggestion_rule(storage::Pool& pool, const RuleGuard& guard, const SuggestionRule& rule);
Result<void> update_exclusion_rule(storage::Pool& pool, const RuleGuard& guard, const ExclusionRule& rule);

// Deletes the guarded rule. Failure: NotFound("rule", the id in decimal) when no row passes the guard.
Result<void> delete_rule(storage::Pool& pool, RuleKind kind, const RuleGuard& guard);

}  // namespace mendavor::coa
