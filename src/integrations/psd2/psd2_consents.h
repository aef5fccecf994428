// The PSD2 consents (`psd2_consents`): one row per attempt to let an aggregator read a bank
// account. The start writes a pending row with a fresh state token; the browser's return to the
// callback finds it by that token and activates it (the access token sealed under the master key)
// or fails it; the sync reads the newest active row.
//
// Each operation runs one statement on a pooled connection; a database failure is Storage with
// the database's text. Thread-safe. Times are RFC 3339 UTC text with the +00:00 offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/context.h"
#include "integrations/integration_error.h"

namespace mendavor::integrations {

// How long an activated consent is recorded to last: 90 days. Recorded, not enforced.
inline constexpr std::int64_t kConsentLifetimeSeconds = 7'776'000;

struct NewConsent {
  std::string id;     // "psd2_" + 32 hex digits
  std::string state;  // 64 hex digits
};

// Inserts a pending consent with a new id and state token. Failure: Crypto when the random source
// fails; Storage (also for a company that does not exist).
IntegrationResult<NewConsent> create_pending_consent(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view integration_id, std::string_view provider,
                                                     std::string_view bank_id);

// Keeps Yapily's authorisation-request id on a pending consent.
IntegrationResult<void> set_external_consent_id(storage::Pool& pool, std::string_view consent_id,
                                                std::string_view external_id);

// Seals `token` with the credentials cipher, stores it as base64 text in external_consent_id and
// sets the row active with expires_at now + 90 days. Failure: Crypto; Storage (also when the
// company, integration and bank have an active consent already: the unique index refuses).
IntegrationResult<void> activate_consent(storage::Pool& pool, const secrets::MasterKey& key,
                                         std::string_view consent_id, std::string_view token);

// Sets the row failed with `reason`.
IntegrationResult<void> fail_consent(storage::Pool& pool, std::string_view consent_id, std::string_view reason);

// The pending consent whose state is `state`.
struct PendingConsent {
  std::string id;
  std::string company_id;
  std::string integration_id;
  std::string provider;
  std::string bank_id;
};
IntegrationResult<std::optional<PendingConsent>> find_pending_consent(storage::Pool& pool, std::string_view state);

// The newest active consent of the integration, its token opened: none when there is no active
// row. `token` is empty when the row holds no readable token. A stored value that does not open
// with the cipher is taken to be the token itself.
struct ActiveConsent {
  std::string token;  // a secret: never log it
  std::string bank_id;
};
IntegrationResult<std::optional<ActiveConsent>> find_active_consent(storage::Pool& pool, const secrets::MasterKey& key,
                                                                    std::string_view company_id,
                                                                    std::string_view integration_id);

}  // namespace mendavor::integrations
