// Rule rows into records.
#include "coa/rule_rows.h"

namespace mendavor::coa {

Result<SuggestionRule> read_suggestion_rule_row(const storage::Row& row, bool with_id) {
  SuggestionRule rule;
  if (with_id) rule.id = TRY(row.int64("id"));
  rule.scope = TRY(row.text("scope"));
  rule.company_id = TRY(row.optional_text("company_id"));
  rule.prefix = TRY(row.text("prefix"));
  rule.account_type = TRY(row.text("account_type"));
  rule.section_label = TRY(row.text("section_label"));
  rule.priority = TRY(row.int64("priority"));
  rule.notes = TRY(row.optional_text("notes"));
  return rule;
}

Result<ExclusionRule> read_exclusion_rule_row(const storage::Row& row, bool with_id) {
  ExclusionRule rule;
  if (with_id) rule.id = TRY(row.int64("id"));
  rule.scope = TRY(row.text("scope"));
  rule.company_id = TRY(row.optional_text("company_id"));
  rule.match_type = TRY(row.text("match_type"));
  rule.pattern = TRY(row.text("pattern"));
  rule.target_scope = TRY(row.text("target_scope"));
  rule.notes = TRY(row.optional_text("notes"));
  return rule;
}

}  // namespace mendavor::coa
