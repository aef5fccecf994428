// The users' match rules for bank lines (`bank_match_rules`): the request record, its validation
// and the statements that list, create, change, delete and switch a company's rules. How a rule is
// applied to a bank line is matcher.h's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// A match rule as stored. The texts are kept as sent: the amounts and the confidence are not read
// as numbers when a rule is saved. The defaults are those of a rule sent without the field; a
// stored column that does not read as its type gives them too (but enabled false, optional texts
// null, times empty).
struct MatchRule {
  std::string id;
  std::string name;
  bool enabled = true;
  std::int64_t priority = 100;
  std::optional<std::string> counterparty_iban_pattern;
  std::optional<std::string> counterparty_name_pattern;
  std::optional<std::string> description_pattern;
  std::optional<std::string> amount_min;
  std::optional<std::string> amount_max;
  std::string direction = "any";
  std::string target_account_id;
  std::optional<std::string> target_relation_id;
  std::optional<std::string> target_vat_code;
  std::string confidence_override = "0.95";
  std::optional<std::string> note;
  std::string created_at;
  std::string updated_at;
};

// A rule as a client sends it for create and update: its fields but the id and the times, beside
// the company's.
struct RulePayload {
  std::optional<std::string> company_id;
  MatchRule rule;
};

// The first failing test: a blank name ("error.bank_rule.name_required"), a blank target account
// ("error.bank_rule.account_required"), a direction other than exactly "any", "credit" or "debit"
// ("error.bank_rule.invalid_direction"), no condition at all ("error.bank_rule.no_condition": a
// non-empty pattern or amount text, or a direction other than "any"). Failure: Validation.
Result<void> validate_rule_payload(const RulePayload& payload);

// "brule_" and the 32 lower-case hex digits of a new version-4 UUID. Failure: Internal when the
// random source fails.
Result<std::string> new_match_rule_id();

// The company's rules, enabled or not, by priority then name (byte order). Failure: Storage.
Result<std::vector<MatchRule>> list_match_rules(storage::Pool& pool, std::string_view company_id);

// Insert and update run in one transaction with the look-ups of the target account, relation and
// VAT code (the last two when given and not empty); delete and toggle are one statement each.
// Failure, nothing written: NotFound "LedgerAccount", "Relation" or "VatCode" for a target the
// company does not have; NotFound("BankMatchRule", id) when update, delete or toggle names no rule
// of the company; Storage (also a company that does not exist, on create).
Result<void> insert_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id,
                               const RulePayload& payload);
Result<void> update_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id,
                               const RulePayload& payload);
Result<void> delete_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id);
// Flips `enabled` inside the statement, so two toggles at once both count.
Result<void> toggle_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::bank
