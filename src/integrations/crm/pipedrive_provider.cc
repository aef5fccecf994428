// The Pipedrive provider.
#include <fmt/format.h>

#include <string>

#include "integrations/crm/crm_providers.h"
#include "integrations/crm/crm_relations.h"
#include "integrations/page_guard.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr std::int64_t kPageSize = 500;

std::optional<std::string> any_text(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->as_string();
}

// The relation of one element of `data`; nothing when its id is no integer number or its name no
// string. An empty website or address is kept: it clears the stored one.
std::optional<CrmRelation> organisation_relation(const json::Value& organisation) {
  const json::Value* id = organisation.find("id");
  const json::Value* name = organisation.find("name");
  if (id == nullptr || name == nullptr || !name->is_string()) return std::nullopt;
  const std::optional<std::int64_t> number = id->as_i64();
  if (!number) return std::nullopt;
  return CrmRelation{.external_id = std::to_string(*number),
                     .name = name->as_string(),
                     .email = first_array_value(organisation, "email"),
                     .phone = first_array_value(organisation, "phone"),
                     .website = any_text(organisation, "website"),
                     .street = any_text(organisation, "address"),
                     .city = std::nullopt,
                     .postal_code = std::nullopt,
                     .country = std::nullopt,
                     .vat_id = std::nullopt};
}

}  // namespace

std::vector<ConfigField> PipedriveProvider::credential_fields() const {
  return {{"api_token",
           "integrations.field.api_token",
           "integrations.help.pipedrive_api_token",
           FieldKind::Password,
           {},
           true,
           "Pipedrive API-token"}};
}

std::vector<ConfigField> PipedriveProvider::config_fields() const {
  return {{"company_domain",
           "integrations.field.company_domain",
           "integrations.help.pipedrive_company_domain",
           FieldKind::Text,
           {},
           true,
           "uwbedrijf"}};
}

IntegrationResult<void> PipedriveProvider::test_connection(const SyncContext& context) const {
  auto settings = pipedrive_settings(context.config, context.credentials);
  if (!settings) return fail(std::move(settings).error());
  auto answer = build_provider_http_client().send(
      {.url = settings->base + "/users/me?api_token=" + percent_encode(settings->api_token)});
  if (!answer) return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  if (answer->status == 401)
    return fail(IntegrationError::invalid_credentials("Pipedrive wees het API-token af (401)"));
  return fail(provider_status_error("Pipedrive /users/me", answer->status, answer->body));
}

IntegrationResult<SyncOutcome> PipedriveProvider::sync(const SyncContext& context) const {
  auto settings = pipedrive_settings(context.config, context.credentials);
  if (!settings) return fail(std::move(settings).error());
  const std::string token = percent_encode(settings->api_token);
  constexpr std::string_view what = "Pipedrive /organizations";
  PageLoopGuard guard{std::string(what)};
  SyncOutcome outcome;
  for (std::int64_t start = 0;; start += kPageSize) {
    if (auto more = guard.next_page(); !more) return fail(std::move(more).error());
    auto page = build_provider_http_client().send_for_json(
        {.url =
             fmt::format("{}/organizations?api_token={}&start={}&limit={}", settings->base, token, start, kPageSize)},
        what);
    if (!page) return fail(std::move(page).error());
    const json::Value* data = page->find("data");
    if (data == nullptr || !data->is_array() || data->as_array().empty()) break;
    auto stored = upsert_crm_page(context, id(), data->as_array(), organisation_relation, outcome);
    if (!stored) return fail(std::move(stored).error());
    const json::Value* more = json_at(*page, "/additional_data/pagination/more_items_in_collection");
    if (more == nullptr || !more->is_bool() || !more->as_bool()) break;
  }
  return outcome;
}

}  // namespace mendavor::integrations
