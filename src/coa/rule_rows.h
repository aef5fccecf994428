// Reading rule rows into records, shared by the rule store and the rule exchange. Internal to the
// room.
#pragma once

#include <string_view>

#include "coa/account_rules.h"
#include "core/result.h"
#include "storage/row.h"

namespace mendavor::coa {

// The table of a kind; only these fixed names ever enter statement texts.
constexpr std::string_view rule_table(RuleKind kind) {
  return kind == RuleKind::Suggestion ? "account_suggestion_rules" : "account_exclusion_rules";
}

// A row with the columns scope, company_id, the kind's own columns and notes; `with_id` reads the
// id column as well (list form), else the record's id stays none (export form).
Result<SuggestionRule> read_suggestion_rule_row(const storage::Row& row, bool with_id);
Result<ExclusionRule> read_exclusion_rule_row(const storage::Row& row, bool with_id);

}  // namespace mendavor::coa
