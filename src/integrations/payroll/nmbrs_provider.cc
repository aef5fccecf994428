// The Nmbrs provider.
#include "integrations/payroll/nmbrs_provider.h"

#include <chrono>

#include <fmt/format.h>

#include "integrations/catalog.h"
#include "integrations/payroll/nmbrs_soap.h"
#include "integrations/payroll/payroll_journal.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr std::chrono::seconds kNmbrsTimeLimit{30};
constexpr std::string_view kTestOperation = "Company_GetCurrent";
constexpr std::string_view kJournalOperation = "Journal_GetByYearMonth";

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

// POSTs the envelope of `operation` to the service.
IntegrationResult<http_client::HttpAnswer> call_nmbrs(const json::Value& config,
                                                      const std::pair<std::string, std::string>& credentials,
                                                      std::string_view operation, std::string_view inner_body) {
  http_client::HttpRequest request{
      .method = "POST",
      .url = nmbrs_base_url(config) + std::string(kNmbrsServicePath),
      .headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", soap_action(operation)}},
      .body = build_soap_envelope(credentials.first, credentials.second, operation, inner_body),
  };
  return build_provider_http_client(kNmbrsTimeLimit).send(std::move(request));
}

// The answer of a 2xx exchange, read; a SOAP fault in it is the operation's failure.
IntegrationResult<NmbrsAnswer> read_success(std::string_view operation, std::string_view body) {
  auto answer = read_nmbrs_answer(body);
  if (!answer) return fail(std::move(answer).error());
  if (answer->fault) return fail(IntegrationError::provider(fmt::format("Nmbrs {} returned a SOAP fault", operation)));
  return answer;
}

}  // namespace

IntegrationResult<std::pair<std::string, std::string>> read_nmbrs_credentials(const json::Value& credentials) {
  auto username = required_credential(credentials, "username");
  if (!username) return fail(std::move(username).error());
  auto token = required_credential(credentials, "token");
  if (!token) return fail(std::move(token).error());
  return std::pair{std::move(*username), std::move(*token)};
}

std::string nmbrs_base_url(const json::Value& config) {
  return payroll_base_url(config, "nmbrs", kNmbrsSoapBase);
}

std::vector<ConfigField> NmbrsProvider::credential_fields() const {
  ConfigField username = text_field("username", "integrations.field.username");
  username.kind = FieldKind::Email;
  username.help_key = "integrations.help.nmbrs_username";
  username.placeholder = "naam@bedrijf.nmbrs.nl";
  ConfigField token = password_field("token", "integrations.field.token");
  token.help_key = "integrations.help.nmbrs_token";
  return {std::move(username), std::move(token)};
}

std::vector<ConfigField> NmbrsProvider::config_fields() const {
  return payroll_config_fields("company_id", "integrations.nmbrs.field.company_id",
                               "integrations.nmbrs.help.company_id", false);
}

IntegrationResult<void> NmbrsProvider::test_connection(const SyncContext& context) const {
  auto credentials = read_nmbrs_credentials(context.credentials);
  if (!credentials) return fail(std::move(credentials).error());
  auto answer = call_nmbrs(context.config, *credentials, kTestOperation, "");
  if (!answer) return fail(std::move(answer).error());
  if (answer->status == 401) {
    return fail(IntegrationError::invalid_credentials("Nmbrs username/token afgewezen (401)"));
  }
  if (!is_success(answer->status)) {
    return fail(provider_status_only_error(fmt::format("Nmbrs {}", kTestOperation), answer->status));
  }
  auto read = read_success(kTestOperation, answer->body);
  if (!read) return fail(std::move(read).error());
  return {};
}

IntegrationResult<SyncOutcome> NmbrsProvider::sync(const SyncContext& context) const {
  auto credentials = read_nmbrs_credentials(context.credentials);
  if (!credentials) return fail(std::move(credentials).error());
  const auto company = provider_config_or_default<NmbrsConfig>(context.config).company_id;
  if (!company || company->empty()) return fail(IntegrationError::config("company_id missing"));
  const auto booking = provider_config_or_default<PayrollBookingConfig>(context.config);
  const auto period = payroll_period_to_fetch(context);
  if (!period) return period_not_available(context);

  auto exchange = call_nmbrs(context.config, *credentials, kJournalOperation, journal_request_body(*company, *period));
  if (!exchange) return fail(std::move(exchange).error());
  if (!is_success(exchange->status)) {
    return fail(provider_status_only_error(fmt::format("Nmbrs {}", kJournalOperation), exchange->status));
  }
  auto answer = read_success(kJournalOperation, exchange->body);
  if (!answer) return fail(std::move(answer).error());
  if (!answer->available) return period_not_available(context);

  PayrollTotals totals = answer->totals;
  totals.year = period->year;
  totals.month = period->month;
  return store_payroll_draft(context, "nmbrs", *company, *period, std::move(exchange->body),
                             build_payroll_journal(totals, booking, "nmbrs"));
}

}  // namespace mendavor::integrations
