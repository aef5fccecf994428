// The statements of the match rules.
#include "bank/match_rules.h"

#include "core/validation.h"
#include "crypto/random.h"
#include "ledger/reference_checks.h"
#include "relations/relation_store.h"
#include "storage/pool.h"

namespace mendavor::bank {
namespace {

// NULL for an absent or empty text.
std::optional<std::string> text_or_null(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool filled(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// The sixteen values of a rule row, the id first and the company second.
storage::Params rule_values(std::string_view company_id, std::string_view id, const MatchRule& p) {
  return {id,
          company_id,
          std::string(trim_white_space(p.name)),
          std::int64_t{p.enabled ? 1 : 0},
          p.priority,
          text_or_null(p.counterparty_iban_pattern),
          text_or_null(p.counterparty_name_pattern),
          text_or_null(p.description_pattern),
          text_or_null(p.amount_min),
          text_or_null(p.amount_max),
          p.direction,
          std::string(trim_white_space(p.target_account_id)),
          text_or_null(p.target_relation_id),
          text_or_null(p.target_vat_code),
          p.confidence_override,
          text_or_null(p.note)};
}

MatchRule rule_from_row(const storage::Row& row) {
  auto enabled = row.lenient_int64("enabled");
  return MatchRule{
      row.lenient_text("id").value_or(""),
      row.lenient_text("name").value_or(""),
      enabled.has_value() && *enabled != 0,
      row.lenient_int64("priority").value_or(100),
      row.lenient_text("counterparty_iban_pattern"),
      row.lenient_text("counterparty_name_pattern"),
      row.lenient_text("description_pattern"),
      row.lenient_text("amount_min"),
      row.lenient_text("amount_max"),
      row.lenient_text("direction").value_or("any"),
      row.lenient_text("target_account_id").value_or(""),
      row.lenient_text("target_relation_id"),
      row.lenient_text("target_vat_code"),
      row.lenient_text("confidence_override").value_or("0.95"),
      row.lenient_text("note"),
      row.lenient_text("created_at").value_or(""),
      row.lenient_text("updated_at").value_or(""),
  };
}

// The rule's insert or update, in one transaction with the look-ups of the account, relation and
// VAT code it books to, as they will be stored.
Result<void> rule_not_found(std::string_view id) {
  return fail(DomainError::not_found("BankMatchRule", std::string(id)));
}

Result<void> write_rule(storage::Pool& pool, std::string_view sql, std::string_view company_id, std::string_view id,
                        const MatchRule& rule) {
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_ledger_account(db, company_id, trim_white_space(rule.target_account_id)));
  if (auto relation = text_or_null(rule.target_relation_id))
    TRY(relations::require_relation(db, company_id, *relation));
  if (auto code = text_or_null(rule.target_vat_code)) TRY(ledger::require_vat_code(db, company_id, *code));
  if (TRY(db.execute(sql, rule_values(company_id, id, rule))) == 0) return rule_not_found(id);
  return db.commit();
}

}  // namespace

Result<void> validate_rule_payload(const RulePayload& payload) {
  const MatchRule& p = payload.rule;
  if (is_blank(p.name)) return fail(DomainError::validation("error.bank_rule.name_required"));
  if (is_blank(p.target_account_id)) return fail(DomainError::validation("error.bank_rule.account_required"));
  if (p.direction != "any" && p.direction != "credit" && p.direction != "debit") {
    return fail(DomainError::validation("error.bank_rule.invalid_direction"));
  }
  const bool condition = filled(p.counterparty_iban_pattern) || filled(p.counterparty_name_pattern) ||
                         filled(p.description_pattern) || filled(p.amount_min) || filled(p.amount_max) ||
                         p.direction != "any";
  if (!condition) return fail(DomainError::validation("error.bank_rule.no_condition"));
  return {};
}

Result<std::string> new_match_rule_id() {
  return "brule_" + TRY(crypto::new_uuid_v4_simple());
}

Result<std::vector<MatchRule>> list_match_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(
      pool.fetch_all("SELECT id, name, enabled, priority, counterparty_iban_pattern, counterparty_name_pattern, "
                     "description_pattern, amount_min, amount_max, direction, target_account_id, target_relation_id, "
                     "target_vat_code, confidence_override, note, created_at, updated_at FROM bank_match_rules "
                     "WHERE company_id = ?1 ORDER BY priority ASC, name ASC",
                     {company_id}));
  std::vector<MatchRule> rules;
  rules.reserve(rows.size());
  for (const storage::Row& row : rows) rules.push_back(rule_from_row(row));
  return rules;
}

Result<void> insert_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id,
                               const RulePayload& payload) {
  return write_rule(pool,
                    "INSERT INTO bank_match_rules (id, company_id, name, enabled, priority, counterparty_iban_pattern, "
                    "counterparty_name_pattern, description_pattern, amount_min, amount_max, direction, "
                    "target_account_id, target_relation_id, target_vat_code, confidence_override, note) "
                    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)",
                    company_id, id, payload.rule);
}

Result<void> update_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id,
                               const RulePayload& payload) {
  return write_rule(
      pool,
      "UPDATE bank_match_rules SET name = ?3, enabled = ?4, priority = ?5, counterparty_iban_pattern = ?6, "
      "counterparty_name_pattern = ?7, description_pattern = ?8, amount_min = ?9, amount_max = ?10, "
      "direction = ?11, target_account_id = ?12, target_relation_id = ?13, target_vat_code = ?14, "
      "confidence_override = ?15, note = ?16, updated_at = datetime('now') WHERE company_id = ?2 AND id = ?1",
      company_id, id, payload.rule);
}

Result<void> delete_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  if (TRY(pool.execute("DELETE FROM bank_match_rules WHERE company_id = ?1 AND id = ?2", {company_id, id})) == 0) {
    return rule_not_found(id);
  }
  return {};
}

Result<void> toggle_match_rule(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  const std::int64_t changed =
      TRY(pool.execute("UPDATE bank_match_rules SET enabled = 1 - enabled, updated_at = datetime('now') "
                       "WHERE company_id = ?1 AND id = ?2",
                       {company_id, id}));
  if (changed == 0) return rule_not_found(id);
  return {};
}

}  // namespace mendavor::bank
