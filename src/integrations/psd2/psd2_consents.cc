// The statements of psd2_consents.
#include "integrations/psd2/psd2_consents.h"

#include <chrono>

#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "integrations/consent_link.h"
#include "integrations/credentials_cipher.h"
#include "integrations/integration_store.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// Keeps a consent's whole life in one database row, which is inserted as pending and later set
// active or failed. The column external_consent_id changes meaning on the way: it can first hold
// Yapily's plain request id, and after activation it holds the sealed token that the sync's lookup
// opens again. Writes go through one helper and reads call the pool directly, but both turn
// database errors into the Storage kind. The updates select by id alone and do not report how many
// rows changed, so callers must pass an id obtained from the create or find step.
IntegrationResult<void> run(storage::Pool& pool, std::string_view sql, const storage::Params& params) {
  auto done = pool.execute(sql, params);
  if (!done) return fail(to_storage_error(done.error()));
  return {};
}

// Gives a view without copying, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The token a stored external_consent_id holds: the opened base64 blob, else the text itself.
std::string open_token(const secrets::MasterKey& key, const std::string& stored) {
  // Sealed tokens are stored as base64, so text that does not decode cannot be one and is returned
  // as it stands.
  auto blob = crypto::base64_decode(stored);
  if (!blob) return stored;
  auto plain = decrypt_credentials(key, *blob);
  // Plain text can happen to be valid base64, so a refusal by the cipher also leads back to the
  // stored text.
  if (!plain) return stored;
  std::string token(plain->begin(), plain->end());
  // The decrypted buffer is wiped once copied; the returned string is a second copy that the
  // caller has to guard.
  crypto::secure_wipe(std::span(*plain));
  return token;
}

}  // namespace

IntegrationResult<NewConsent> create_pending_consent(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view integration_id, std::string_view provider,
                                                     std::string_view bank_id) {
  // Id and state are drawn separately because the id names the row in later updates while the
  // state travels through the browser. Both are drawn before the insert, so a failing random
  // source leaves no row.
  auto uuid = crypto::new_uuid_v4_simple();
  if (!uuid) return fail(IntegrationError::crypto("random id: " + uuid.error().message()));
  auto state = generate_state_token();
  if (!state) return fail(std::move(state).error());
  NewConsent consent{"psd2_" + *uuid, std::move(*state)};
  // Parameter ?7 fills both time columns, so a new row has equal created_at and updated_at.
  auto inserted = run(pool,
                      "INSERT INTO psd2_consents (id, company_id, integration_id, provider, bank_id, state, status, "
                      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?7)",
                      {consent.id, company_id, integration_id, provider, bank_id, consent.state, clock::now_rfc3339()});
  if (!inserted) return fail(std::move(inserted).error());
  return consent;
}

IntegrationResult<void> set_external_consent_id(storage::Pool& pool, std::string_view consent_id,
                                                std::string_view external_id) {
  // Status and updated_at stay as they were; the consent is still pending after this.
  return run(pool, "UPDATE psd2_consents SET external_consent_id = ?1 WHERE id = ?2", {external_id, consent_id});
}

IntegrationResult<void> activate_consent(storage::Pool& pool, const secrets::MasterKey& key,
                                         std::string_view consent_id, std::string_view token) {
  // Sealing comes before the update, so a cipher failure leaves the row unchanged.
  auto sealed = encrypt_credentials(key, bytes_of(token));
  if (!sealed) return fail(std::move(sealed).error());
  // One clock reading serves both columns, which puts expires_at exactly 90 × 86,400 = 7,776,000
  // seconds after updated_at.
  const clock::TimePoint now = clock::now();
  const std::string expires = clock::to_rfc3339(now + std::chrono::seconds(kConsentLifetimeSeconds));
  return run(
      pool,
      "UPDATE psd2_consents SET status = 'active', external_consent_id = ?1, expires_at = ?2, updated_at = ?3 "
      "WHERE id = ?4",
      {crypto::base64_encode(std::span<const std::uint8_t>(*sealed)), expires, clock::to_rfc3339(now), consent_id});
}

// Leaves external_consent_id alone, so a failed row keeps the request id it may have.
IntegrationResult<void> fail_consent(storage::Pool& pool, std::string_view consent_id, std::string_view reason) {
  return run(pool, "UPDATE psd2_consents SET status = 'failed', error = ?1, updated_at = ?2 WHERE id = ?3",
             {reason, clock::now_rfc3339(), consent_id});
}

// The status condition makes a state token good for one completion: once the row is active or
// failed, the same state finds nothing.
IntegrationResult<std::optional<PendingConsent>> find_pending_consent(storage::Pool& pool, std::string_view state) {
  auto row = pool.fetch_optional(
      "SELECT id, company_id, integration_id, provider, bank_id FROM psd2_consents WHERE state = ?1 AND status = "
      "'pending' LIMIT 1",
      {state});
  if (!row) return fail(to_storage_error(row.error()));
  // No match is a success holding an empty optional, which callers must tell apart from a failed
  // query.
  if (!*row) return std::optional<PendingConsent>();
  const storage::Row& r = **row;
  // A column without text becomes an empty string instead of an error; an empty provider, for
  // instance, then matches neither aggregator in the callback.
  auto text = [&](std::string_view column) { return r.lenient_text(column).value_or(""); };
  return std::optional<PendingConsent>(
      PendingConsent{text("id"), text("company_id"), text("integration_id"), text("provider"), text("bank_id")});
}

IntegrationResult<std::optional<ActiveConsent>> find_active_consent(storage::Pool& pool, const secrets::MasterKey& key,
                                                                    std::string_view company_id,
                                                                    std::string_view integration_id) {
  // The newest row is picked by created_at, not by activation time, and expires_at takes no part
  // in the choice.
  auto row = pool.fetch_optional(
      "SELECT external_consent_id, bank_id FROM psd2_consents WHERE company_id = ?1 AND integration_id = ?2 AND "
      "status = 'active' ORDER BY created_at DESC LIMIT 1",
      {company_id, integration_id});
  if (!row) return fail(to_storage_error(row.error()));
  if (!*row) return std::optional<ActiveConsent>();
  const auto stored = (*row)->lenient_text("external_consent_id");
  // An active row without a stored value still yields a consent, with an empty token, so callers
  // have to check for that as well as for no consent.
  ActiveConsent consent{stored ? open_token(key, *stored) : std::string(),
                        (*row)->lenient_text("bank_id").value_or("")};
  return std::optional<ActiveConsent>(std::move(consent));
}

}  // namespace mendavor::integrations
