// LoketProvider ("loket"): the payroll service Loket. The connection test reads the account
// behind the API key (/me); a sync reads the monthly totals of one salary administration for the
// month after the cursor and stores them as one draft payroll journal (payroll_journal.h).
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
inline constexpr std::string_view kLoketApiBase = "https://api.loket.nl/v2";

// The API base of an integration's configuration.
std::string loket_base_url(const json::Value& config);

class LoketProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "loket"; }
  std::string_view api_version() const override { return "v2-modelled"; }
  std::string_view docs_url() const override { return "https://developer.loket.nl/"; }
  bool supports_sandbox() const override { return false; }
  // api_key (password, required).
  std::vector<ConfigField> credential_fields() const override;
  // salary_administration_id, then the nine payroll accounts (five with help keys).
  std::vector<ConfigField> config_fields() const override;

  // GET /me: 2xx passes; 401 is InvalidCredentials "Loket API-key afgewezen (401)"; another
  // status Provider "Loket /me returned {status}". Failure before any request: InvalidCredentials
  // "api_key missing".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // GET /salaryadministrations/{id}/monthly-totals?year=YYYY&month=MM for the month after the
  // cursor; 404 (or a month not over yet) is the period-not-available outcome. Failure before any
  // request: InvalidCredentials "api_key missing", Config "salary_administration_id missing".
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
