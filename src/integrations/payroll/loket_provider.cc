// The Loket provider.
#include "integrations/payroll/loket_provider.h"

#include <fmt/format.h>

#include "integrations/catalog.h"
#include "integrations/payroll/json_payroll.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr JsonPayrollService kLoket{
    .provider_id = "loket",
    .test_what = "Loket /me",
    .rejected_key = "Loket API-key afgewezen (401)",
    .totals_what = "Loket /monthly-totals",
    .members = {.employee_count = "employeeCount",
                .gross_salary = "grossSalary",
                .employer_social_contributions = "employerSocialContributions",
                .employer_pension_contribution = "employerPensionContribution",
                .holiday_allowance_accrual = "holidayAllowanceAccrual",
                .wage_tax = "wageTax",
                .total_pension_contribution = "totalPensionContribution",
                .net_salary = "netSalary"},
};

}  // namespace

std::string loket_base_url(const json::Value& config) {
  return payroll_base_url(config, "loket", kLoketApiBase);
}

std::vector<ConfigField> LoketProvider::credential_fields() const {
  ConfigField key = password_field("api_key", "integrations.field.api_key");
  key.help_key = "integrations.help.loket_api_key";
  return {std::move(key)};
}

std::vector<ConfigField> LoketProvider::config_fields() const {
  return payroll_config_fields("salary_administration_id", "integrations.field.salary_administration_id",
                               "integrations.help.salary_administration_id", true);
}

IntegrationResult<void> LoketProvider::test_connection(const SyncContext& context) const {
  auto api_key = required_credential(context.credentials, "api_key");
  if (!api_key) return fail(std::move(api_key).error());
  return test_json_payroll(kLoket, loket_base_url(context.config) + "/me", *api_key);
}

IntegrationResult<SyncOutcome> LoketProvider::sync(const SyncContext& context) const {
  auto api_key = required_credential(context.credentials, "api_key");
  if (!api_key) return fail(std::move(api_key).error());
  const std::string base = loket_base_url(context.config);
  const auto administration = provider_config_or_default<LoketConfig>(context.config).salary_administration_id;
  if (!administration || administration->empty()) {
    return fail(IntegrationError::config("salary_administration_id missing"));
  }
  const auto period = payroll_period_to_fetch(context);
  if (!period) return period_not_available(context);
  const std::string url = fmt::format("{}/salaryadministrations/{}/monthly-totals?year={}&month={:02}", base,
                                      percent_encode(*administration), period->year, period->month);
  return sync_json_payroll(context, kLoket, url, *api_key, *administration, *period);
}

}  // namespace mendavor::integrations
