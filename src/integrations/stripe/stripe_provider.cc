// The Stripe provider.
#include "integrations/stripe/stripe_provider.h"

#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "integrations/payments/list_walk.h"
#include "integrations/payments/payment_draft.h"
#include "integrations/payments/payment_keys.h"
#include "integrations/payments/settlement_match.h"
#include "integrations/payments/stripe_helpers.h"
#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// Imports charges and payouts from Stripe as payment events and prepares booking drafts for them.
// A sync builds a client from the stored key, walks the charge list and then the payout list, and
// turns each object into a row that is inserted and counted. Succeeded charges are matched to
// invoices, paid payouts to staged bank lines. A payout without a bank line yet is marked as
// waiting, and a last step in the sync tries the waiting ones again. The row functions do no
// inserting themselves; the callbacks in the sync do.
constexpr std::string_view kProviderId = "stripe";
constexpr std::string_view kProviderName = "Stripe";

// The stored secret key, checked against the integration's mode, and the address base.
struct StripeClient {
  // Kept in the client so that each request can send it as its credential.
  std::string secret_key;
  std::string base;
};

// A missing key or one that does not fit the sandbox setting fails here, before a request is made.
// The key is moved into the client only after the check has read it. A mock address in the
// configuration replaces the normal base.
IntegrationResult<StripeClient> stripe_client(const SyncContext& context) {
  std::string key = TRY(required_credential(context.credentials, "secret_key"));
  auto checked = check_stripe_secret_key(key, context.sandbox);
  if (!checked) return fail(std::move(checked).error());
  return StripeClient{std::move(key), mock_base_url(context.config, kProviderId).value_or(std::string(kStripeApiBase))};
}

std::string text_or(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string(fallback);
}

// One list of the walk: `resource` ("charges") 100 objects a page after `position`.
PageFetch stripe_pages(const StripeClient& client, std::string_view resource) {
  // The closure holds a reference to the client and a view of the resource name, so both must
  // outlive it. The sync meets this with a local client and string literals.
  return [&client, resource](const std::optional<std::string>& position) -> IntegrationResult<ProviderPage> {
    const std::string path = fmt::format("/{}", resource);
    std::string url = fmt::format("{}{}?limit=100", client.base, path);
    // The first page has no position; later ones continue after the object id passed in, which is
    // encoded for the query.
    if (position) url += "&starting_after=" + percent_encode(*position);
    auto body = stripe_get_json(url, path, client.secret_key);
    if (!body) return fail(std::move(body).error());
    return read_stripe_page(*body);
  };
}

}  // namespace

PaymentEventRow stripe_charge_row(const SyncContext& context, const ProviderObject& charge,
                                  const StripeBookingConfig& booking) {
  // A charge in another state is still returned as a row, with its type and raw JSON but no draft:
  // "failed" gives the type "charge.failed".
  PaymentEventRow row{charge.id, "charge." + charge.status, charge.raw_json, {}, {}, {}, {}, {}, {}};
  if (charge.status != "succeeded") return row;

  // Text that does not parse is replaced by a default value, as this function has no way to return
  // an error. `parsed` must stay alive until the matching is done, because `amount` and the
  // metadata in the facts point into it.
  const json::Value parsed = json::parse(charge.raw_json).value_or(json::Value());
  const json::Value* amount = parsed.find("amount");
  // The currency is needed to convert amounts, since Stripe counts in the smallest unit: 1250 is
  // 12.50 in euro but 1250 in yen.
  const std::string currency = text_or(parsed, "currency", "eur");
  std::optional<Decimal> net;
  // The net amount stays unset unless `balance_transaction` is an object with a whole-number
  // `net`; the draft input then carries only the gross amount.
  if (const json::Value* value = json_at(parsed, "/balance_transaction/net")) {
    if (auto minor = value->as_i64()) net = amount_from_minor_units(*minor, currency);
  }
  // The draft needs a booking date, which the charge's creation gives.
  std::string date;
  if (const json::Value* created = parsed.find("created")) {
    if (auto seconds = created->as_i64()) date = epoch_seconds_to_rfc3339(*seconds);
  }
  // An absent amount, or one that is no whole number, counts as zero.
  const std::int64_t minor = amount != nullptr ? amount->as_i64().value_or(0) : 0;
  PaymentDraftInput input{charge.id, text_or(parsed, "description", ""), std::move(date),
                          amount_from_minor_units(minor, currency), net};
  // The facts reuse the description and gross amount of the draft input, so invoice matching and
  // the draft work from the same values.
  const PaymentFacts facts{context.company_id, input.description, input.gross, parsed.find("metadata"), std::nullopt};
  const MatchResult match = match_payment_to_invoice(context.pool, facts);
  // The match is used twice: it shapes the draft and is then recorded on the row together with it.
  set_payment_draft(row, match, build_payment_draft(input, match, payment_config_from_stripe(booking)));
  return row;
}

PaymentEventRow stripe_payout_row(const SyncContext& context, const ProviderObject& payout,
                                  const StripePayoutConfig& accounts) {
  // A payout that is not paid gets a row with its type and raw JSON only, without a match status,
  // so it is not marked as waiting for a bank line.
  if (payout.status != "paid") {
    return {payout.id, "payout." + payout.status, payout.raw_json, {}, {}, {}, {}, {}, {}};
  }
  PaymentEventRow row{payout.id, "payout.paid", payout.raw_json, {}, {}, {}, {}, {}, {}};
  const SettlementFacts facts = read_stripe_payout_facts(json::parse(payout.raw_json).value_or(json::Value()));
  // The reference and the amount both go into the search for a bank line. With a line found the
  // payout gets its draft at once; without one it only gets the waiting status.
  if (find_unbooked_bank_line(context.pool, context.company_id, facts.reference, facts.amount)) {
    set_payout_draft(
        row, payout_draft_columns(kProviderName, payout.id, facts.reference, stripe_payout_text(facts.reference),
                                  facts.amount, facts.date, to_payout_accounts(accounts)));
  } else {
    row.match_status = std::string(kSettlementPendingBank);
  }
  return row;
}

// The sixth value of a field says whether it is required: the secret key is, the webhook secret is
// not. The key's id must stay equal to the name stripe_client asks for.
std::vector<ConfigField> StripeProvider::credential_fields() const {
  return {{"secret_key",
           "integrations.stripe.field.secret_key",
           "integrations.stripe.help.secret_key",
           FieldKind::Password,
           {},
           true,
           "sk_test_... of sk_live_..."},
          {"webhook_secret",
           "integrations.stripe.field.webhook_secret",
           "integrations.stripe.help.webhook_secret",
           FieldKind::Password,
           {},
           false,
           "whsec_..."}};
}

std::vector<ConfigField> StripeProvider::config_fields() const {
  // Builds the parts these fields share, leaving the texts and the required flag to vary. Only the
  // Stripe bank account is required.
  auto account = [](std::string id, std::string_view label, std::string_view help, bool required) {
    return ConfigField{std::move(id), std::string(label), std::string(help), FieldKind::Account, {}, required, {}};
  };
  return {account("bank_stripe_account_id", "integrations.stripe.field.bank_stripe_account",
                  "integrations.stripe.help.bank_stripe_account", true),
          account("bank_account_id", "integrations.field.bank_account", "integrations.help.bank_account", false),
          account("fee_account_id", "integrations.field.fee_account", "integrations.help.fee_account", false),
          account("default_revenue_account_id", "integrations.field.default_revenue_account",
                  "integrations.help.default_revenue_account", false)};
}

// The key is checked by stripe_client first, so a key of the wrong mode fails without a request.
// After that an authenticated call to /balance shows whether Stripe accepts it.
IntegrationResult<void> StripeProvider::test_connection(const SyncContext& context) const {
  auto client = stripe_client(context);
  if (!client) return fail(std::move(client).error());
  http_client::HttpRequest request{.url = client->base + "/balance",
                                   .headers = {{"Authorization", "Bearer " + client->secret_key}}};
  auto answer = build_provider_http_client().send(std::move(request));
  if (!answer) return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  // Status 401 gets its own error because it means the key was refused; other statuses outside 200
  // to 299, such as 429 or 500, become a general status error.
  if (answer->status == 401) return fail(IntegrationError::invalid_credentials("Stripe wees de secret-key af (401)"));
  return fail(provider_status_error("Stripe /balance", answer->status, answer->body));
}

IntegrationResult<SyncOutcome> StripeProvider::sync(const SyncContext& context) const {
  auto client = stripe_client(context);
  if (!client) return fail(std::move(client).error());
  // Both settings objects are read from the same configuration, one for charges and one for
  // payouts.
  const auto booking = provider_config_or_default<StripeBookingConfig>(context.config);
  const auto payout_accounts = provider_config_or_default<StripePayoutConfig>(context.config);
  SyncOutcome outcome;

  std::optional<std::string> cursor;
  // The stored cursor concerns charges only; with none stored the walk starts at the beginning of
  // the list.
  if (context.last_cursor) cursor = std::string(*context.last_cursor);
  auto last_charge = walk_provider_list(
      "Stripe /charges", cursor, stripe_pages(*client, "charges"), [&](const ProviderObject& charge) {
        // The result of count_insert goes back to the walk, and `outcome` collects the counts of
        // both walks.
        return count_insert(insert_payment_event(context, kProviderId, stripe_charge_row(context, charge, booking)),
                            outcome);
      });
  if (!last_charge) return fail(std::move(last_charge).error());
  // When the walk returns no last charge, the cursor keeps its starting value, so an empty run
  // does not erase the position.
  if (*last_charge) cursor = std::move(*last_charge);

  // Payouts have no stored position, so each run walks them from the start of the list. An error
  // here returns without an outcome, and so without a new cursor, even though the charges have
  // already been handled.
  auto payouts = walk_provider_list(
      "Stripe /payouts", std::nullopt, stripe_pages(*client, "payouts"), [&](const ProviderObject& payout) {
        return count_insert(
            insert_payment_event(context, kProviderId, stripe_payout_row(context, payout, payout_accounts)), outcome);
      });
  if (!payouts) return fail(std::move(payouts).error());

  // A payout whose bank line was staged since an earlier run becomes its draft now; a failure here
  // leaves the waiting rows for the next run and does not fail this one.
  auto matched =
      match_stripe_payouts_to_bank(context.pool, context.integration_id, context.company_id, payout_accounts);
  if (!matched) {
    log::at(log::Level::warn, kIntegrationsLogTarget, "stripe {}: matching payouts to bank lines failed: {}",
            context.integration_id, matched.error().message());
  }
  // Set only after both walks have succeeded, so a cursor is handed over only with a complete run.
  outcome.new_cursor = std::move(cursor);
  return outcome;
}

}  // namespace mendavor::integrations
