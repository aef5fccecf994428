// Moving whole sets of account rules around: export, import, copy between companies, promote to
// global, and restoring the built-in default set (account_rules.h).
//
// Import and restore each run in one database transaction (any failure rolls back all their
// deletes and inserts); copy and promote are single statements. Company and permission checks are
// the caller's. Failures: Storage with the database's text unless stated otherwise. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coa/account_rules.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::coa {

struct RuleSet {
  std::vector<SuggestionRule> suggestions;
  std::vector<ExclusionRule> exclusions;
};

// The rules of `company_id` (with `include_global`, also every global rule, and every rule whose
// company_id is `company_id`), without ids, in id order. `kind` chooses the lists by its exact
// text: "both", "suggestion" or "exclusion"; any other text fills neither (not an error).
Result<RuleSet> export_rules(storage::Pool& pool, std::string_view company_id, bool include_global,
                             std::string_view kind);

struct ImportCounts {
  std::uint64_t suggestions = 0;
  std::uint64_t exclusions = 0;
};

// Stores the rules of `rules` in their order, suggestions first, in one transaction. With
// `replace` the company rules of `company_id` are deleted first (Validation
// "error.account_rules.replace_needs_company" when there is no company, before anything is
// written). An entry of scope "company" is stored for `company_id` when given, else for its own
// company_id (which may be none); any other scope stores no company. A "global" entry is skipped
// when a global rule with the same key exists (suggestions: prefix, account_type, section_label;
// exclusions: match_type, pattern), earlier entries of this import included. Nothing is trimmed
// or validated beyond the tables' own checks. The counts of inserted rows.
Result<ImportCounts> import_rules(storage::Pool& pool, const std::optional<std::string>& company_id, bool replace,
                                  const RuleSet& rules);

// The two halves of import_rules inside a transaction the caller holds (which it commits or
// drops): the deletion of the company rules (scope "company") of `company_id`, and the inserts.
Result<void> delete_company_rules(storage::DbTransaction& tx, std::string_view company_id);
Result<ImportCounts> insert_rules(storage::DbTransaction& tx, const std::optional<std::string>& company_id,
                                  const RuleSet& rules);

// Adds, as global rules, the rows of DEFAULT_SUGGESTION_RULES and DEFAULT_EXCLUSION_RULES whose
// key no global rule has (the same keys as import; notes, priority and target_scope are never
// compared); changes and deletes nothing. The counts of inserted rows.
Result<ImportCounts> restore_default_rules(storage::Pool& pool);

// Copies the company rules (scope "company") of `source` to `target` as new company rules of
// `target`, restricted to the rows whose id is in `rule_ids` when that list is not empty. Global
// rules and other companies' rules are never copied; there is no duplicate test. One statement;
// the number of rows inserted.
Result<std::uint64_t> copy_company_rules(storage::Pool& pool, RuleKind kind, std::string_view source,
                                         std::string_view target, std::span<const std::int64_t> rule_ids);

// copy_company_rules once for each kind named in `kinds` ("suggestion", "exclusion"), in their
// order; the counts of the last copy of each kind. An unknown kind stops with Validation
// "onbekende kind '{kind}'"; copies made for earlier kinds stay.
Result<ImportCounts> copy_company_rule_kinds(storage::Pool& pool, std::span<const std::string> kinds,
                                             std::string_view source, std::string_view target,
                                             std::span<const std::int64_t> rule_ids);

// The distinct non-null company ids of the company rules among `rule_ids`, sorted (whose access
// the caller checks before promoting).
Result<std::vector<std::string>> rule_owners(storage::Pool& pool, RuleKind kind,
                                             std::span<const std::int64_t> rule_ids);

// Failure: NotFound ("rule", id) for the first of `rule_ids` that names no rule of the kind; Storage.
Result<void> require_rules(storage::Pool& pool, RuleKind kind, std::span<const std::int64_t> rule_ids);

// Makes every rule of `rule_ids` global (scope "global", no company); rules that are global
// already count too. One statement; the number of rows changed.
Result<std::uint64_t> promote_rules(storage::Pool& pool, RuleKind kind, std::span<const std::int64_t> rule_ids);

}  // namespace mendavor::coa
