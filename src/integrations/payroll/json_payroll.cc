// The JSON payroll services' test and sync.
#include "integrations/payroll/json_payroll.h"

#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"
#include "json/writer.h"

namespace mendavor::integrations {
namespace {

http_client::HttpRequest bearer_get(std::string url, std::string_view api_key) {
  return {.url = std::move(url), .headers = {{"Authorization", "Bearer " + std::string(api_key)}}};
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace

PayrollTotals read_payroll_totals(const json::Value& answer, const PayrollJsonMembers& members,
                                  const PayrollPeriod& period) {
  PayrollTotals totals;
  totals.year = period.year;
  totals.month = period.month;
  totals.employee_count = read_json_employee_count(answer, members.employee_count);
  totals.gross_salary = read_json_decimal(answer, members.gross_salary);
  totals.employer_social_contributions = read_json_decimal(answer, members.employer_social_contributions);
  totals.employer_pension_contribution = read_json_decimal(answer, members.employer_pension_contribution);
  totals.holiday_allowance_accrual = read_json_decimal(answer, members.holiday_allowance_accrual);
  totals.wage_tax = read_json_decimal(answer, members.wage_tax);
  totals.total_pension_contribution = read_json_decimal(answer, members.total_pension_contribution);
  totals.net_salary = read_json_decimal(answer, members.net_salary);
  return totals;
}

IntegrationResult<void> test_json_payroll(const JsonPayrollService& service, std::string url,
                                          std::string_view api_key) {
  auto answer = build_provider_http_client(kJsonPayrollTimeLimit).send(bearer_get(std::move(url), api_key));
  if (!answer) return fail(std::move(answer).error());
  if (is_success(answer->status)) return {};
  if (answer->status == 401) return fail(IntegrationError::invalid_credentials(std::string(service.rejected_key)));
  return fail(provider_status_only_error(service.test_what, answer->status));
}

IntegrationResult<SyncOutcome> sync_json_payroll(const SyncContext& context, const JsonPayrollService& service,
                                                 std::string url, std::string_view api_key, std::string_view period_key,
                                                 const PayrollPeriod& period) {
  const auto booking = provider_config_or_default<PayrollBookingConfig>(context.config);
  auto answer = build_provider_http_client(kJsonPayrollTimeLimit).send(bearer_get(std::move(url), api_key));
  if (!answer) return fail(std::move(answer).error());
  if (answer->status == 404) return period_not_available(context);
  if (!is_success(answer->status)) return fail(provider_status_only_error(service.totals_what, answer->status));
  auto parsed = parse_provider_json(answer->body);
  if (!parsed) return fail(std::move(parsed).error());

  const PayrollTotals totals = read_payroll_totals(*parsed, service.members, period);
  return store_payroll_draft(context, service.provider_id, period_key, period, json::to_string(*parsed),
                             build_payroll_journal(totals, booking, service.provider_id));
}

}  // namespace mendavor::integrations
