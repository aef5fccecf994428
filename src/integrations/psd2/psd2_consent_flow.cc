// The PSD2 consent start and callback.
#include "integrations/psd2/psd2_consent_flow.h"

#include "core/log.h"
#include "integrations/integration_store.h"
#include "integrations/provider_http.h"
#include "integrations/psd2/psd2_clients.h"
#include "integrations/psd2/psd2_consents.h"
#include "ledger/books.h"

namespace mendavor::integrations {
namespace {

// Runs a bank consent in two halves, one before and one after the account holder visits the
// aggregator. The start checks the integration, loads its credentials, writes a pending row and
// returns the address to visit; the callback finds that row again by its state token and activates
// it or marks it failed. The halves share nothing in memory: the database row is their only link.
// Errors leave the start as IntegrationError values, but leave the callback as result keys for the
// browser.
std::optional<std::string> redirect_uri_of(const json::Value& config) {
  const json::Value* uri = config.is_object() ? config.find("redirect_uri") : nullptr;
  if (uri == nullptr || !uri->is_string()) return std::nullopt;
  return uri->as_string();
}

// The master key goes in by address, so the result must not outlive the key that the
// IntegrationsContext refers to.
SyncContext context_of(const IntegrationsContext& context, const Integration& integration,
                       const json::Value& credentials) {
  return SyncContext{context.pool.pool(), integration.id, integration.company_id, integration.config,
                     credentials,         std::nullopt,   integration.sandbox,    &context.master_key};
}

// Sends no request: the link is put together locally, so the errors here are those of building the
// client.
IntegrationResult<std::string> start_tink(const SyncContext& sync, const NewConsent& consent,
                                          std::string_view redirect_uri, std::string_view market) {
  auto client = tink_client_from_context(sync);
  if (!client) return fail(std::move(client).error());
  return tink_authorization_link(*client, consent.state, redirect_uri, market);
}

IntegrationResult<std::string> start_yapily(const SyncContext& sync, const NewConsent& consent,
                                            std::string_view bank_id, std::string_view redirect_uri) {
  auto client = yapily_client_from_context(sync);
  if (!client) return fail(std::move(client).error());
  auto request = create_account_auth_request(*client, bank_id, yapily_callback_address(redirect_uri, consent.state));
  if (!request) return fail(std::move(request).error());
  // The request id is stored before the address is returned, so a caller that receives an address
  // can count on the row holding the id.
  auto stored = set_external_consent_id(sync.pool, consent.id, request->id);
  if (!stored) return fail(std::move(stored).error());
  return std::move(request->authorisation_url);
}

// The failure outcome: the consent failed with `reason` (a failure of that update is not
// reported) and the redirect key.
std::string failed(storage::Pool& pool, std::string_view consent_id, std::string_view reason, std::string key) {
  (void)fail_consent(pool, consent_id, reason);
  // The key is returned whether or not the row could be updated, so the browser learns the first
  // failure and not a later storage error.
  return key;
}

}  // namespace

IntegrationResult<ConsentStart> start_psd2_consent(const IntegrationsContext& context, std::string_view company_id,
                                                   const ConsentStartRequest& request) {
  storage::Pool& pool = context.pool.pool();
  auto found = get_integration(pool, request.integration_id, company_id);
  if (!found) return fail(std::move(found).error());
  // The lookup returns a result around an optional: the test above catches a failed query, this
  // one an absent integration.
  if (!*found) return fail(IntegrationError::not_found(request.integration_id));
  const Integration& integration = **found;
  if (integration.provider != "tink" && integration.provider != "yapily") {
    return fail(IntegrationError::config("provider " + integration.provider + " is geen PSD2-aggregator"));
  }
  auto credentials = load_integration_credentials(context, integration.id, integration.company_id);
  if (!credentials) return fail(std::move(credentials).error());
  // Declared straight after the load, so it is destroyed before the credentials it refers to and
  // covers each return below, early failures included.
  WipeOnExit wipe(*credentials);
  const SyncContext sync = context_of(context, integration, *credentials);
  auto redirect_uri = redirect_uri_of(integration.config);
  if (!redirect_uri) return fail(IntegrationError::config("redirect_uri ontbreekt in config"));
  // Only the Tink branch uses the market and only the Yapily branch sends the bank id, though the
  // row stores the bank id for both.
  const std::string market = request.market.value_or("NL");

  // The row must exist before the address is made, because the new state token goes into Tink's
  // link and into Yapily's callback address.
  auto consent =
      create_pending_consent(pool, integration.company_id, integration.id, integration.provider, request.bank_id);
  if (!consent) return fail(std::move(consent).error());
  // The provider was checked above, so anything other than "tink" is "yapily" here.
  auto url = integration.provider == "tink" ? start_tink(sync, *consent, *redirect_uri, market)
                                            : start_yapily(sync, *consent, request.bank_id, *redirect_uri);
  if (!url) return fail(std::move(url).error());
  return ConsentStart{consent->id, std::move(*url)};
}

// The steps are ordered so that credentials are decrypted only for a callback that matches a
// pending consent and carries a code but no error.
std::string complete_psd2_consent(const IntegrationsContext& context, const Psd2CallbackQuery& query) {
  storage::Pool& pool = context.pool.pool();
  auto found = find_pending_consent(pool, query.state);
  if (!found) {
    log::error("PSD2 callback: state-lookup failed: {}", found.error().message());
    return "error.psd2.callback_failed";
  }
  // There is no consent to mark failed at this point, so only the key is returned.
  if (!*found) {
    log::warn("PSD2 callback: unknown state {}", query.state);
    return "error.psd2.unknown_state";
  }
  const PendingConsent& consent = **found;
  // An error from the aggregator wins over a code in the same query, and its text becomes the
  // stored reason.
  if (query.error) return failed(pool, consent.id, *query.error, "error.psd2.consent_failed");
  if (!query.code || query.code->empty()) return failed(pool, consent.id, "no_code_in_callback", "error.psd2.no_code");

  // The integration and company come from the consent row, not from the query, so the state token
  // alone decides whose consent is completed.
  auto integration = get_integration(pool, consent.integration_id, consent.company_id);
  if (!integration || !*integration) {
    return failed(pool, consent.id, "integration_not_found", "error.psd2.integration_missing");
  }
  auto credentials = load_integration_credentials(context, consent.integration_id, consent.company_id);
  if (!credentials) return failed(pool, consent.id, "credentials_decrypt_failed", "error.psd2.credentials_failed");
  WipeOnExit wipe(*credentials);
  // A missing redirect_uri becomes empty text and does not end the callback, since only Tink's
  // exchange reads it.
  const std::string redirect_uri = redirect_uri_of((*integration)->config).value_or("");

  if (consent.provider == "tink") {
    const SyncContext sync = context_of(context, **integration, *credentials);
    // The lambda is called on the spot so that a client, exchange or storage failure ends in one
    // handler. The log gets the precise cause; the row gets only "token_exchange_failed".
    auto activated = [&]() -> IntegrationResult<void> {
      auto client = tink_client_from_context(sync);
      if (!client) return fail(std::move(client).error());
      auto token = exchange_tink_code(*client, *query.code, redirect_uri);
      if (!token) return fail(std::move(token).error());
      return activate_consent(pool, context.master_key, consent.id, *token);
    }();
    if (!activated) {
      log::warn("PSD2 Tink complete_consent failed: {}", activated.error().message());
      return failed(pool, consent.id, "token_exchange_failed", "error.psd2.token_exchange_failed");
    }
  } else if (consent.provider == "yapily") {
    // Yapily needs no exchange: the callback's code is itself stored as the token. It replaces the
    // authorisation-request id that the start kept in the same column.
    auto activated = activate_consent(pool, context.master_key, consent.id, *query.code);
    if (!activated) {
      log::warn("PSD2 Yapily complete_consent failed: {}", activated.error().message());
      // The row's reason differs from Tink's, while the browser gets the same key for both.
      return failed(pool, consent.id, "token_save_failed", "error.psd2.token_exchange_failed");
    }
  } else {
    log::warn("PSD2 callback voor onbekende provider {}", consent.provider);
    return failed(pool, consent.id, "unknown_psd2_provider", "error.psd2.unknown_provider");
  }
  return "integrations.psd2.consent_active";
}

// The address has no host, so the browser stays on the site that served the callback.
std::string psd2_redirect_location(std::string_view key) {
  return "/integraties.html?psd2=" + percent_encode(key);
}

}  // namespace mendavor::integrations
