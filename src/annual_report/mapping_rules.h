// The readers of the account rule tables for the annual report, and the choice of the suggestion
// rule that proposes an account's section. The rules themselves belong to the chart of accounts
// (coa/account_rules.h), which writes them; here they are only read.
//
// A company's view of a rule table is every global rule plus the company's own rules, in
// ascending id.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "coa/account_rules.h"
#include "core/result.h"
#include "storage/pool.h"
#include "storage/row.h"

namespace mendavor::annual_report {

// One SuggestionRule per row, in row order, from rows with the columns scope, prefix,
// account_type, section_label and priority (read by name); the other members stay empty.
// Failure: Internal when a row lacks one of them or holds another type.
Result<std::vector<coa::SuggestionRule>> collect_suggestion_rules(std::span<const storage::Row> rows);

// The company's view of the suggestion rules (collect_suggestion_rules on its rows).
// Failure: Storage with the database's text. Thread-safe.
Result<std::vector<coa::SuggestionRule>> load_suggestion_rules(storage::Pool& pool, std::string_view company_id);

// The rule of `rules` (in the order read) that proposes the section of account `account_id` of
// type `account_type`, or null. A rule fits when its prefix leads the account id (bytes, case
// counts; an empty prefix fits all) and its account_type is "any" or equal to `account_type`.
// Walking the rules in order, a fitting rule replaces the best so far when its prefix is longer,
// or as long and it is a company rule while the best is not, or as long, of the same kind, and
// its priority is at least the best's: on a full tie the later rule wins. (coa::best_suggestion
// keeps the earlier one for its own callers.) The pointer refers into `rules`.
const coa::SuggestionRule* find_suggestion_rule(std::span<const coa::SuggestionRule> rules, std::string_view account_id,
                                                std::string_view account_type);

// The company's view of the exclusion rules, with match_type, pattern and target_scope exactly as
// stored (not trimmed, not case-folded, not de-duplicated); the other members stay empty. The
// annual report's data set leaves the accounts they name out of its blocks (coa::is_excluded).
// Failure: Storage with the database's text. Thread-safe.
Result<std::vector<coa::ExclusionRule>> collect_exclusion_rules(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::annual_report
