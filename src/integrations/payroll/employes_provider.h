// EmployesProvider ("employes"): the payroll service Employes. The connection test reads the
// configured company; a sync reads the totals of that company's pay run of the month after the
// cursor and stores them as one draft payroll journal (payroll_journal.h).
//
// Stateless: one shared instance serves every thread; a call blocks on one request of at most
// 20 seconds.
#pragma once

#include <string>
#include <string_view>

#include "integrations/provider.h"

namespace mendavor::integrations {

// The public API base; an integration's non-empty `mock_base_url` replaces it (tests, with
// MENDAVOR_ALLOW_MOCK_BASE_URL=1).
inline constexpr std::string_view kEmployesApiBase = "https://api.employes.nl/v4";

// The configured Employes company id, or Config "company_id missing" when it is absent, empty,
// not a text, or the configuration does not read as EmployesConfig.
IntegrationResult<std::string> read_employes_config(const json::Value& config);

// The API base of an integration's configuration.
std::string employes_base_url(const json::Value& config);

class EmployesProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "employes"; }
  std::string_view api_version() const override { return "v4"; }
  std::string_view docs_url() const override { return "https://developer.employes.nl/"; }
  bool supports_sandbox() const override { return false; }
  // api_key (password, required).
  std::vector<ConfigField> credential_fields() const override;
  // company_id, then the nine payroll accounts.
  std::vector<ConfigField> config_fields() const override;

  // GET /companies/{id}: 2xx passes; 401 is InvalidCredentials "Employes API-key afgewezen
  // (401)"; another status (404 too) Provider "Employes /companies returned {status}". Failure
  // before any request: InvalidCredentials "api_key missing", Config "company_id missing".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // GET /companies/{id}/payruns/YYYY-MM/totals for the month after the cursor; 404 (or a month
  // not over yet) is the period-not-available outcome. Failure before any request as the test.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
