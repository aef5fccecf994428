// Settlements matched to their bank lines.
#include "integrations/payments/settlement_match.h"

#include <chrono>

#include <fmt/format.h>

#include "core/log.h"
#include "integrations/integration_store.h"
#include "integrations/json_amount.h"
#include "integrations/payments/payment_events.h"
#include "integrations/payments/stripe_helpers.h"
#include "integrations/provider_http.h"
#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kUnbookedLine =
    "SELECT id FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked' AND description LIKE ?2 "
    "ESCAPE '\\' AND ABS(CAST(amount AS REAL) - CAST(?3 AS REAL)) < 0.005 LIMIT 1";
constexpr std::string_view kWaitingPayouts =
    "SELECT id, external_id, payload_json FROM integration_events WHERE integration_id = ?1 AND company_id = ?2 "
    "AND event_type = ?3 AND match_status = 'settlement_pending_bank'";
// Only a row still waiting changes, so two passes at once count each settlement once.
constexpr std::string_view kToReview =
    "UPDATE integration_events SET match_status = 'pending_review', match_confidence = ?1, match_reasons_json = ?2, "
    "suggested_lines_json = ?3 WHERE id = ?4 AND company_id = ?5 AND match_status = 'settlement_pending_bank'";

std::string text_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// How one provider's waiting payouts are found and read.
struct PayoutKind {
  std::string_view event_type;     // of the waiting rows
  std::string_view provider_name;  // in the draft's texts
  SettlementFacts (*read_facts)(const json::Value& payload);
  std::string (*draft_text)(std::string_view reference);
};

std::string mollie_text(std::string_view reference) {
  return "ref " + std::string(reference);
}

IntegrationResult<std::uint64_t> match_waiting_payouts(storage::Pool& pool, std::string_view integration_id,
                                                       std::string_view company_id, const PayoutKind& kind,
                                                       const PayoutAccounts& accounts) {
  auto rows = pool.fetch_all(kWaitingPayouts, {integration_id, company_id, kind.event_type});
  if (!rows) return fail(to_storage_error(rows.error()));
  std::uint64_t matched = 0;
  for (const storage::Row& row : *rows) {
    auto id = row.text("id");
    if (!id) return fail(to_storage_error(id.error()));
    auto external_id = row.text("external_id");
    if (!external_id) return fail(to_storage_error(external_id.error()));
    const std::string payload_text = row.lenient_text("payload_json").value_or("");
    const json::Value payload = json::parse(payload_text).value_or(json::Value());
    const SettlementFacts facts = kind.read_facts(payload);
    if (!find_unbooked_bank_line(pool, company_id, facts.reference, facts.amount)) continue;

    PayoutDraftColumns columns =
        payout_draft_columns(kind.provider_name, *external_id, facts.reference, kind.draft_text(facts.reference),
                             facts.amount, facts.date, accounts);
    auto updated = pool.execute(kToReview, {confidence_name(MatchConfidence::High), columns.match_reasons_json,
                                            columns.suggested_lines_json, *id, company_id});
    if (!updated) return fail(to_storage_error(updated.error()));
    if (*updated > 0) ++matched;
  }
  return matched;
}

}  // namespace

std::string stripe_payout_text(std::string_view statement_descriptor) {
  return "Stripe payout " + std::string(statement_descriptor);
}

std::string epoch_seconds_to_rfc3339(std::int64_t seconds) {
  using namespace std::chrono;
  // Whole days first, so that no instant of the 64-bit range overflows on the way.
  std::int64_t days = seconds / 86'400;
  std::int64_t rest = seconds % 86'400;
  if (rest < 0) {
    rest += 86'400;
    --days;
  }
  if (days < kFirstCalendarDay || days > kLastCalendarDay) return {};
  const year_month_day date{sys_days{std::chrono::days{days}}};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), rest / 3600,
                     rest / 60 % 60, rest % 60);
}

SettlementFacts read_stripe_payout_facts(const json::Value& payload) {
  SettlementFacts facts;
  facts.reference = text_or_empty(payload.find("statement_descriptor"));
  const json::Value* currency = payload.find("currency");
  const std::string code = currency != nullptr && currency->is_string() ? currency->as_string() : "eur";
  if (const json::Value* amount = payload.find("amount")) {
    if (auto minor = amount->as_i64()) facts.amount = amount_from_minor_units(*minor, code);
  }
  if (const json::Value* arrival = payload.find("arrival_date")) {
    if (auto seconds = arrival->as_i64()) facts.date = epoch_seconds_to_rfc3339(*seconds);
  }
  return facts;
}

SettlementFacts read_settlement_facts(const json::Value& payload) {
  SettlementFacts facts;
  facts.reference = text_or_empty(payload.find("reference"));
  if (auto value = json_text_at(payload, "/amount/value"))
    facts.amount = read_exact_decimal(*value).value_or(Decimal(0));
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
  static constexpr PayoutKind kMollie{"settlement.paid", "Mollie", read_settlement_facts, mollie_text};
  return match_waiting_payouts(pool, integration_id, company_id, kMollie, to_payout_accounts(config));
}

IntegrationResult<std::uint64_t> match_stripe_payouts_to_bank(storage::Pool& pool, std::string_view integration_id,
                                                              std::string_view company_id,
                                                              const StripePayoutConfig& config) {
  static constexpr PayoutKind kStripe{"payout.paid", "Stripe", read_stripe_payout_facts, stripe_payout_text};
  return match_waiting_payouts(pool, integration_id, company_id, kStripe, to_payout_accounts(config));
}

}  // namespace mendavor::integrations
