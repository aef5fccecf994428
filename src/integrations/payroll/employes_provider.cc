// The Employes provider.
#include "integrations/payroll/employes_provider.h"

#include <fmt/format.h>

#include "integrations/catalog.h"
#include "integrations/payroll/json_payroll.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr JsonPayrollService kEmployes{
    .provider_id = "employes",
    .test_what = "Employes /companies",
    .rejected_key = "Employes API-key afgewezen (401)",
    .totals_what = "Employes /payruns",
    .members = {.employee_count = "employeeCount",
                .gross_salary = "grossWages",
                .employer_social_contributions = "employerContributions",
                .employer_pension_contribution = "employerPension",
                .holiday_allowance_accrual = "holidayPayReservation",
                .wage_tax = "payrollTax",
                .total_pension_contribution = "pensionTotal",
                .net_salary = "netPayable"},
};

// What a call needs before its request: the key, the company and the base.
struct EmployesClient {
  std::string api_key;
  std::string company_id;
  std::string base;
};

IntegrationResult<EmployesClient> employes_client(const SyncContext& context) {
  auto api_key = required_credential(context.credentials, "api_key");
  if (!api_key) return fail(std::move(api_key).error());
  auto company = read_employes_config(context.config);
  if (!company) return fail(std::move(company).error());
  return EmployesClient{std::move(*api_key), std::move(*company), employes_base_url(context.config)};
}

}  // namespace

IntegrationResult<std::string> read_employes_config(const json::Value& config) {
  auto company = provider_config_or_default<EmployesConfig>(config).company_id;
  if (!company || company->empty()) return fail(IntegrationError::config("company_id missing"));
  return std::move(*company);
}

std::string employes_base_url(const json::Value& config) {
  return payroll_base_url(config, "employes", kEmployesApiBase);
}

std::vector<ConfigField> EmployesProvider::credential_fields() const {
  ConfigField key = password_field("api_key", "integrations.field.api_key");
  key.help_key = "integrations.help.employes_api_key";
  return {std::move(key)};
}

std::vector<ConfigField> EmployesProvider::config_fields() const {
  return payroll_config_fields("company_id", "integrations.employes.field.company_id",
                               "integrations.employes.help.company_id", false);
}

IntegrationResult<void> EmployesProvider::test_connection(const SyncContext& context) const {
  auto client = employes_client(context);
  if (!client) return fail(std::move(client).error());
  return test_json_payroll(kEmployes, client->base + "/companies/" + percent_encode(client->company_id),
                           client->api_key);
}

IntegrationResult<SyncOutcome> EmployesProvider::sync(const SyncContext& context) const {
  auto client = employes_client(context);
  if (!client) return fail(std::move(client).error());
  const auto period = payroll_period_to_fetch(context);
  if (!period) return period_not_available(context);
  const std::string url = fmt::format("{}/companies/{}/payruns/{}-{:02}/totals", client->base,
                                      percent_encode(client->company_id), period->year, period->month);
  return sync_json_payroll(context, kEmployes, url, client->api_key, client->company_id, *period);
}

}  // namespace mendavor::integrations
