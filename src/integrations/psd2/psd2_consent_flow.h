// The PSD2 consent flow: the start, which writes a pending consent and gives the address where the
// account holder grants it, and the completion when the aggregator sends the browser back to the
// callback with the consent's state token.
//
// Both block on outside calls (Yapily's authorisation request, Tink's code exchange) for at most
// the provider time limit each. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "integrations/context.h"
#include "integrations/integration_error.h"

namespace mendavor::integrations {

struct ConsentStartRequest {
  std::string integration_id;
  std::string bank_id;
  std::optional<std::string> market;  // none: "NL"
};

struct ConsentStart {
  std::string consent_id;
  std::string authorize_url;
};

// Starts a consent for integration `request.integration_id` of company `company_id` (whose access
// and permission the caller checked). Failure, in this order: NotFound (the id); Config "provider
// {} is geen PSD2-aggregator"; the errors of load_integration_credentials; Config "redirect_uri
// ontbreekt in config" (nothing written up to here); then, with the pending row written and left
// in place: Storage, InvalidCredentials, Network, Provider, Crypto.
//
// Tink: the Tink Link address with the state. Yapily: an account-authorisation request whose
// callback is the redirect_uri with "state={state}" added (yapily_callback_address), its id kept
// on the consent, and Yapily's authorisation address.
IntegrationResult<ConsentStart> start_psd2_consent(const IntegrationsContext& context, std::string_view company_id,
                                                   const ConsentStartRequest& request);

// The callback's query: `state` required, `code` and `error` optional.
struct Psd2CallbackQuery {
  std::string state;
  std::optional<std::string> code;
  std::optional<std::string> error;
};

// Completes the pending consent of `query.state` and gives the result key the browser is sent on
// with: "integrations.psd2.consent_active", or one of "error.psd2.callback_failed",
// "error.psd2.unknown_state", "error.psd2.consent_failed", "error.psd2.no_code",
// "error.psd2.integration_missing", "error.psd2.credentials_failed", "error.psd2.unknown_provider",
// "error.psd2.token_exchange_failed". Every failure after the lookup sets the consent failed with
// its reason. Never fails.
std::string complete_psd2_consent(const IntegrationsContext& context, const Psd2CallbackQuery& query);

// "/integraties.html?psd2=" + the key, percent-encoded: where the callback sends the browser.
std::string psd2_redirect_location(std::string_view key);

}  // namespace mendavor::integrations
