// What the two CRM providers (HubSpot, Pipedrive) share: a CRM record becomes, or refreshes, a
// relation of the company, remembered in relation_external_mappings so that the next sync updates
// it instead of adding a second one; the readers of their connection settings; and the reader of
// a CRM contact list.
//
//   auto written = upsert_crm_relation(pool, company, integration, "pipedrive", record);
//   if (!written) return fail(std::move(written).error());   // Storage
//   ++(written->outcome == CrmUpsertOutcome::Skipped ? skipped : processed);
//
// Thread-safe: each upsert runs in its own database transaction on one pooled connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "integrations/integration_error.h"
#include "integrations/provider.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::integrations {

// HubSpot's public API base; an integration's `mock_base_url` replaces it (tests, with
// MENDAVOR_ALLOW_MOCK_BASE_URL=1).
inline constexpr std::string_view kHubSpotApiBase = "https://api.hubapi.com";
// The Pipedrive API lives at https://{company_domain}{kPipedriveApiHostAndPath}.
inline constexpr std::string_view kPipedriveApiHostAndPath = ".pipedrive.com/api/v1";

// One CRM record as a relation. Values pass through unchanged; an absent value leaves a stored
// one as it is on an update, a present one (also empty) replaces it.
struct CrmRelation {
  std::string external_id;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> phone;  // relations.telephone
  std::optional<std::string> website;
  std::optional<std::string> street;       // street_address_street
  std::optional<std::string> city;         // street_address_city
  std::optional<std::string> postal_code;  // street_address_postal_code
  std::optional<std::string> country;      // street_address_country
  std::optional<std::string> vat_id;       // tax_ident
  friend bool operator==(const CrmRelation&, const CrmRelation&) = default;
};

// Created: a new relation and its mapping. Updated: the mapped relation was rewritten. Skipped: a
// mapping whose relation row is gone; only the mapping's sync time moved.
enum class CrmUpsertOutcome { Created, Updated, Skipped };

struct CrmUpsertResult {
  std::string relation_id;
  CrmUpsertOutcome outcome;
};

// Writes `record` of CRM `source` ("hubspot", "pipedrive") as a relation of `company_id`.
// Without a mapping for (company, source, external id): a relation "rel_" + 32 hex digits (name,
// e-mail, telephone, website and VAT id NULL when absent; street, city and postal code '' and
// country "NL" when absent) and its mapping. With one: the relation's name always, its other
// columns only where the record has a value, and the mapping's last_synced_at. created_at,
// updated_at and last_synced_at are the call's one RFC 3339 time. All of it in one transaction
// (the write lock taken first), so a failure leaves nothing half written and two syncs of the same
// record cannot both create it. Failure: Storage with the database's text.
IntegrationResult<CrmUpsertResult> upsert_crm_relation(storage::Pool& pool, std::string_view company_id,
                                                       std::string_view integration_id, std::string_view source,
                                                       const CrmRelation& record);

// One listing page of a CRM sync: every element that `read` makes a record of goes through
// upsert_crm_relation for the context's company and integration; Created and Updated count as
// processed, Skipped as skipped, elements without a record nowhere. The first failure ends it.
using CrmRecordReader = std::optional<CrmRelation> (*)(const json::Value& element);
IntegrationResult<void> upsert_crm_page(const SyncContext& context, std::string_view source,
                                        const json::Value::Array& elements, CrmRecordReader read, SyncOutcome& outcome);

// The configuration's `mock_base_url` (see mock_base_url in provider_http.h), else kHubSpotApiBase.
std::string hubspot_base_url(const json::Value& config);

struct PipedriveSettings {
  std::string api_token;
  std::string base;
};

// The token and base of a Pipedrive integration, checked in this order: the credentials'
// `api_token` must be a non-empty string (else InvalidCredentials "api_token missing"); the
// configuration's `mock_base_url` is the base when it applies; otherwise PipedriveConfig's
// `company_domain` (an unreadable record counts as none) must be non-empty (else Config
// "company_domain missing") and hold only ASCII letters, digits and "-" (else Config
// "company_domain invalid": it becomes the host name, and the token travels to that host).
IntegrationResult<PipedriveSettings> pipedrive_settings(const json::Value& config, const json::Value& credentials);

// The first non-empty string `value` of the objects in the array at `object[key]`; nothing when
// there is none or the key holds no array.
std::optional<std::string> first_array_value(const json::Value& object, std::string_view key);

}  // namespace mendavor::integrations
