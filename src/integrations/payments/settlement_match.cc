// Settlements matched to their bank lines.
#include "integrations/payments/settlement_match.h"

#include "core/log.h"
#include "integrations/integration_store.h"
#include "integrations/json_amount.h"
#include "integrations/payments/payment_events.h"
#include "integrations/provider_http.h"
#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kUnbookedLine =
    "SELECT id FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked' AND description LIKE ?2 "
    "ESCAPE '\\' AND ABS(CAST(amount AS REAL) - CAST(?3 AS REAL)) < 0.005 LIMIT 1";
constexpr std::string_view kWaitingSettlements =
    "SELECT id, external_id, payload_json FROM integration_events WHERE integration_id = ?1 AND company_id = ?2 "
    "AND event_type = 'settlement.paid' AND match_status = 'settlement_pending_bank'";
// Only a row still waiting changes, so two passes at once count each settlement once.
constexpr std::string_view kToReview =
    "UPDATE integration_events SET match_status = 'pending_review', match_confidence = ?1, match_reasons_json = ?2, "
    "suggested_lines_json = ?3 WHERE id = ?4 AND company_id = ?5 AND match_status = 'settlement_pending_bank'";

std::string text_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

}  // namespace

SettlementFacts read_settlement_facts(const json::Value& payload) {
  SettlementFacts facts;
  facts.reference = text_or_empty(payload.find("reference"));
  if (auto value = json_text_at(payload, "/amount/value")) facts.amount = read_exact_decimal(*value).value_or(Decimal(0));
  const json::Value* settled = payload.find("settledAt");
  facts.date = text_or_empty(settled != nullptr ? settled : payload.find("createdAt"));
  return facts;
}

std::string contains_pattern(std::string_view reference) {
  std::string pattern = "%";
  for (char c : reference) {
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

bool find_unbooked_bank_line(storage::Pool& pool, std::string_view company_id, std::string_view reference,
                             const Decimal& amount) {
  if (reference.empty()) return false;
  auto row = pool.fetch_optional(kUnbookedLine, {company_id, contains_pattern(reference), amount});
  if (!row) {
    log::at(log::Level::warn, kIntegrationsLogTarget, "bank line lookup for settlement reference failed: {}",
            row.error().message());
    return false;
  }
  return row->has_value();
}

IntegrationResult<std::uint64_t> match_settlements_to_bank(storage::Pool& pool, std::string_view integration_id,
                                                           std::string_view company_id,
                                                           const MollieSettlementConfig& config) {
  auto rows = pool.fetch_all(kWaitingSettlements, {integration_id, company_id});
  if (!rows) return fail(to_storage_error(rows.error()));
  const PayoutAccounts accounts = to_payout_accounts(config);
  std::uint64_t matched = 0;
  for (const storage::Row& row : *rows) {
    auto id = row.text("id");
    if (!id) return fail(to_storage_error(id.error()));
    auto external_id = row.text("external_id");
    if (!external_id) return fail(to_storage_error(external_id.error()));
    const std::string payload_text = row.lenient_text("payload_json").value_or("");
    const json::Value payload = json::parse(payload_text).value_or(json::Value());
    const SettlementFacts facts = read_settlement_facts(payload);
    if (!find_unbooked_bank_line(pool, company_id, facts.reference, facts.amount)) continue;

    PayoutDraftColumns columns =
        payout_draft_columns("Mollie", *external_id, facts.reference, facts.amount, facts.date, accounts);
    auto updated = pool.execute(kToReview, {confidence_name(MatchConfidence::High), columns.match_reasons_json,
                                            columns.suggested_lines_json, *id, company_id});
    if (!updated) return fail(to_storage_error(updated.error()));
    if (*updated > 0) ++matched;
  }
  return matched;
}

}  // namespace mendavor::integrations
