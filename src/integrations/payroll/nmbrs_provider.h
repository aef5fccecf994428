// NmbrsProvider ("nmbrs"): the payroll service Nmbrs, a SOAP 1.1 service authorised by a user
// name and an API token in a SOAP header. The connection test calls Company_GetCurrent; a sync
// calls Journal_GetByYearMonth for the configured company and the month after the cursor and
// stores the totals as one draft payroll journal (payroll_journal.h).
//
// Stateless: one shared instance serves every thread; a call blocks on one request of at most
// 30 seconds.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "integrations/provider.h"

namespace mendavor::integrations {

// The public SOAP base; an integration's non-empty `mock_base_url` replaces it (tests, with
// MENDAVOR_ALLOW_MOCK_BASE_URL=1). Requests go to the base followed by kNmbrsServicePath.
inline constexpr std::string_view kNmbrsSoapBase = "https://api.nmbrs.nl/soap/v3";
inline constexpr std::string_view kNmbrsServicePath = "/CompanyService.asmx";

// (user name, token): each a non-empty text, else InvalidCredentials "username missing" /
// "token missing".
IntegrationResult<std::pair<std::string, std::string>> read_nmbrs_credentials(const json::Value& credentials);

// The service base of an integration's configuration.
std::string nmbrs_base_url(const json::Value& config);

class NmbrsProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "nmbrs"; }
  std::string_view api_version() const override { return "v3"; }
  std::string_view docs_url() const override {
    return "https://support.nmbrs.com/hc/en-us/articles/360013384371-Nmbrs-API";
  }
  bool supports_sandbox() const override { return false; }
  // username (email), token (password), both required.
  std::vector<ConfigField> credential_fields() const override;
  // company_id, then the nine payroll accounts.
  std::vector<ConfigField> config_fields() const override;

  // Company_GetCurrent: 2xx passes unless the answer is a SOAP fault (Provider "Nmbrs
  // Company_GetCurrent returned a SOAP fault") or not XML (Provider "parse XML: ..."); 401 is
  // InvalidCredentials "Nmbrs username/token afgewezen (401)"; another status Provider "Nmbrs
  // Company_GetCurrent returned {status}".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // Journal_GetByYearMonth: any status outside 2xx (404 too) is Provider "Nmbrs
  // Journal_GetByYearMonth returned {status}"; a fault Provider "... returned a SOAP fault"; an
  // answer without a Journal or JournalEntry element (or a month not over yet) is the
  // period-not-available outcome. Failure before any request: the credentials, Config
  // "company_id missing".
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
