// The Mollie provider.
#include "integrations/mollie/mollie_provider.h"

#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "integrations/json_amount.h"
#include "integrations/payments/list_walk.h"
#include "integrations/payments/payment_draft.h"
#include "integrations/payments/payment_events.h"
#include "integrations/payments/payment_keys.h"
#include "integrations/payments/provider_pages.h"
#include "integrations/payments/settlement_match.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// Turns Mollie payments and settlements into stored event rows, with drafts where the facts allow
// one. Both entry points first obtain a checked client; the sync then walks payments, walks
// settlements and retries waiting settlements, in that order. Each walk pairs a page fetcher with
// a callback that builds a row, inserts it and counts the result in the shared outcome. The cursor
// is handed back only at the end, so a run that fails earlier returns none.
constexpr std::string_view kProviderId = "mollie";
constexpr std::string_view kProviderName = "Mollie";

// The stored API key, checked against the integration's mode, and the address base.
struct MollieClient {
  std::string api_key;
  std::string base;
};

// Fails before a request is made when the key is missing or doesn't suit the sandbox setting, so
// neither the connection test nor a sync goes out with such a key.
IntegrationResult<MollieClient> mollie_client(const SyncContext& context) {
  std::string key = TRY(required_credential(context.credentials, "api_key"));
  auto checked = check_mollie_api_key(key, context.sandbox);
  if (!checked) return fail(std::move(checked).error());
  // The key is moved only now, after the check has read it.
  return MollieClient{std::move(key), mock_base_url(context.config, kProviderId).value_or(std::string(kMollieApiBase))};
}

http_client::HttpRequest get_request(const MollieClient& client, std::string path) {
  return {.url = client.base + path, .headers = {{"Authorization", "Bearer " + client.api_key}}};
}

std::string text_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// Reads the amount from its text, so "10.00" stays exact with two fraction digits. A missing
// member and text that is no number both give nothing, which leaves the fallback to the caller.
std::optional<Decimal> amount_at(const json::Value& object, std::string_view pointer) {
  auto text = json_text_at(object, pointer);
  return text ? read_exact_decimal(*text) : std::nullopt;
}

// The first of paidAt, authorizedAt and createdAt that the payment has; its text, or empty when it
// holds none (the later keys are not tried then).
std::string payment_date(const json::Value& payment) {
  for (std::string_view key : {"paidAt", "authorizedAt", "createdAt"}) {
    if (const json::Value* value = payment.find(key)) return text_or_empty(value);
  }
  return {};
}

PaymentEventRow payment_row(const SyncContext& context, const ProviderObject& payment,
                            const MollieBookingConfig& booking) {
  // The status is part of the event type, so a payment seen as "open" and later as "paid" yields
  // "payment.open" and then "payment.paid".
  PaymentEventRow row{payment.id, "payment." + payment.status, payment.raw_json, {}, {}, {}, {}, {}, {}};
  // Any other status is recorded with its payload alone: no invoice match, no draft.
  if (payment.status != "paid" && payment.status != "authorized") return row;

  const json::Value parsed = json::parse(payment.raw_json).value_or(json::Value());
  // An unreadable gross amount becomes 0, while an unreadable settlement amount stays empty, so
  // the draft builder can tell it from a real zero.
  PaymentDraftInput input{payment.id, text_or_empty(parsed.find("description")), payment_date(parsed),
                          amount_at(parsed, "/amount/value").value_or(Decimal(0)),
                          amount_at(parsed, "/settlementAmount/value")};
  // The metadata is a pointer into `parsed`, which therefore has to stay alive until the match
  // below is done.
  PaymentFacts facts{context.company_id, input.description, input.gross, parsed.find("metadata"), std::nullopt};
  // Without this test a payment with no date would reach the matcher as an empty text instead of
  // as no date.
  if (!input.date.empty()) facts.date = input.date;
  const MatchResult match = match_payment_to_invoice(context.pool, facts);
  set_payment_draft(row, match, build_payment_draft(input, match, booking));
  return row;
}

// A paid-out settlement waits for its bank line, or becomes a payout draft when it is staged. A
// settlement in another state records that state ("settlement.open"), so it never takes the
// "settlement.paid" row its payout needs once it is paid out.
PaymentEventRow settlement_row(const SyncContext& context, const ProviderObject& settlement,
                               const PayoutAccounts& accounts) {
  if (settlement.status != "paidout") {
    return {settlement.id, "settlement." + settlement.status, settlement.raw_json, {}, {}, {}, {}, {}, {}};
  }
  PaymentEventRow row{settlement.id, "settlement.paid", settlement.raw_json, {}, {}, {}, {}, {}, {}};
  const SettlementFacts facts = read_settlement_facts(json::parse(settlement.raw_json).value_or(json::Value()));
  // The bank line is looked up by the settlement's reference and amount, within the company.
  if (find_unbooked_bank_line(context.pool, context.company_id, settlement.reference, facts.amount)) {
    set_payout_draft(row, payout_draft_columns(kProviderName, settlement.id, settlement.reference,
                                               "ref " + settlement.reference, facts.amount, facts.date, accounts));
  } else {
    // This status marks the row as waiting, and it carries no draft yet.
    row.match_status = std::string(kSettlementPendingBank);
  }
  return row;
}

// One listing of the walk: `resource` ("payments") 250 objects a page from `from`.
PageFetch mollie_pages(const MollieClient& client, std::string_view resource, ProviderPage (*read_page)(json::Value)) {
  // The client is captured by reference and must outlive the returned fetcher; in a sync it lives
  // until the function returns.
  return [&client, resource, read_page](const std::optional<std::string>& from) -> IntegrationResult<ProviderPage> {
    std::string path = fmt::format("/{}?limit=250", resource);
    // The first page of a walk without a cursor asks "/payments?limit=250"; a later one adds
    // "&from=" and the encoded id, since the cursor is text from outside placed in a query.
    if (from) path += "&from=" + percent_encode(*from);
    auto body = build_provider_http_client().send_for_json(get_request(client, std::move(path)),
                                                           fmt::format("{} /{}", kProviderName, resource));
    if (!body) return fail(std::move(body).error());
    return read_page(std::move(*body));
  };
}

ConfigField field(std::string id, std::string_view label, std::string_view help, FieldKind kind, bool required,
                  std::string placeholder) {
  return {std::move(id), std::string(label), std::string(help), kind, {}, required, std::move(placeholder)};
}

}  // namespace

std::vector<ConfigField> MollieProvider::credential_fields() const {
  std::string placeholder(kMollieTestKeyPrefix);
  placeholder.append(30, 'x');
  return {field("api_key", "integrations.mollie.field.api_key", "integrations.mollie.help.api_key", FieldKind::Password,
                true, std::move(placeholder))};
}

std::vector<ConfigField> MollieProvider::config_fields() const {
  std::string placeholder = "pfl_";
  placeholder.append(10, 'x');
  return {field("profile_id", "integrations.mollie.field.profile_id", "integrations.mollie.help.profile_id",
                FieldKind::Text, false, std::move(placeholder))};
}

IntegrationResult<void> MollieProvider::test_connection(const SyncContext& context) const {
  auto client = mollie_client(context);
  if (!client) return fail(std::move(client).error());
  // Uses the plain send so that the status can be examined here and a 401 told apart from other
  // refusals.
  auto answer = build_provider_http_client().send(get_request(*client, "/methods"));
  if (!answer) return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  if (answer->status == 401) return fail(IntegrationError::invalid_credentials("Mollie wees de API-key af (401)"));
  return fail(provider_status_error("Mollie /methods", answer->status, answer->body));
}

IntegrationResult<SyncOutcome> MollieProvider::sync(const SyncContext& context) const {
  auto client = mollie_client(context);
  if (!client) return fail(std::move(client).error());
  SyncOutcome outcome;

  std::optional<std::string> cursor;
  // Copied into an owned string, because the walk may replace it below.
  if (context.last_cursor) cursor = std::string(*context.last_cursor);
  const auto booking = provider_config_or_default<MollieBookingConfig>(context.config);
  auto last_payment = walk_provider_list(
      "Mollie /payments", cursor, mollie_pages(*client, "payments", read_mollie_payments_page),
      [&](const ProviderObject& payment) {
        return count_insert(insert_payment_event(context, kProviderId, payment_row(context, payment, booking)),
                            outcome);
      });
  // Rows inserted before a failure aren't lost work: the next run starts from the old cursor,
  // meets them again and counts them as skipped.
  if (!last_payment) return fail(std::move(last_payment).error());
  // An empty result means no payment was listed, and the earlier cursor is kept rather than reset.
  // After a last payment "tr_9" the next run starts with from=tr_9.
  if (*last_payment) cursor = std::move(*last_payment);

  const auto settlement_config = provider_config_or_default<MollieSettlementConfig>(context.config);
  const PayoutAccounts accounts = to_payout_accounts(settlement_config);
  // Starts without a cursor on each run, because a settlement listed before as open may have been
  // paid out since. Its new state gives a different event type and so a row of its own.
  auto settlements = walk_provider_list(
      "Mollie /settlements", std::nullopt, mollie_pages(*client, "settlements", read_mollie_settlements_page),
      [&](const ProviderObject& settlement) {
        return count_insert(insert_payment_event(context, kProviderId, settlement_row(context, settlement, accounts)),
                            outcome);
      });
  // Failing here also withholds the payments cursor, though the payments walk succeeded; the next
  // run repeats that walk.
  if (!settlements) return fail(std::move(settlements).error());

  // A settlement whose bank line was staged since an earlier run becomes its draft now; a failure
  // here leaves the waiting rows for the next run and does not fail this one.
  auto matched = match_settlements_to_bank(context.pool, context.integration_id, context.company_id, settlement_config);
  if (!matched) {
    log::at(log::Level::warn, kIntegrationsLogTarget, "mollie {}: matching settlements to bank lines failed: {}",
            context.integration_id, matched.error().message());
  }
  // Set after both walks have succeeded, and even when the matching above failed, since that step
  // doesn't depend on the cursor.
  outcome.new_cursor = std::move(cursor);
  return outcome;
}

}  // namespace mendavor::integrations
