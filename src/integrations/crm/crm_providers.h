// The two CRM providers. Neither books anything: a sync reads the CRM's whole list of companies
// (HubSpot) or organisations (Pipedrive) from the start and turns each into a relation through
// upsert_crm_relation. It returns no cursor and no note; events processed counts relations created
// or updated, events skipped the mappings whose relation is gone. Records without a usable id or
// name are passed over and counted nowhere.
//
// Stateless: one shared instance serves every thread; a call blocks on the outside requests
// (15 seconds each at most).
#pragma once

#include <string_view>

#include "integrations/provider.h"

namespace mendavor::integrations {

// HubSpot ("hubspot"): a private app's access token as a bearer token.
class HubSpotProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "hubspot"; }
  std::string_view api_version() const override { return "v3"; }
  std::string_view docs_url() const override { return "https://developers.hubspot.com/docs/api/crm/companies"; }
  bool supports_sandbox() const override { return false; }
  // access_token (password, required, placeholder "pat-...").
  std::vector<ConfigField> credential_fields() const override;
  std::vector<ConfigField> config_fields() const override { return {}; }

  // GET /account-info/v3/details: 2xx passes; 401 is InvalidCredentials "HubSpot wees het
  // access-token af (401)"; another status Provider "HubSpot /account-info returned ...".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // Pages of 100 companies, the next one asked with `after` from /paging/next/after, until a page
  // has no results or no next token.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

// Pipedrive ("pipedrive"): the API token rides in the query of every request, so no request
// address is ever written to a log line or an error text.
class PipedriveProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "pipedrive"; }
  std::string_view api_version() const override { return "v1"; }
  std::string_view docs_url() const override { return "https://developers.pipedrive.com/docs/api/v1/Organizations"; }
  bool supports_sandbox() const override { return false; }
  // api_token (password, required).
  std::vector<ConfigField> credential_fields() const override;
  // company_domain (text, required, placeholder "uwbedrijf").
  std::vector<ConfigField> config_fields() const override;

  // GET /users/me: 2xx passes; 401 is InvalidCredentials "Pipedrive wees het API-token af (401)";
  // another status Provider "Pipedrive /users/me returned ...".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // Pages of 500 organisations at a counted offset (0, 500, ...) while the page says
  // more_items_in_collection is true.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
