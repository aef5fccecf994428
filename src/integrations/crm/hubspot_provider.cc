// The HubSpot provider.
#include <string>

#include "integrations/crm/crm_providers.h"
#include "integrations/crm/crm_relations.h"
#include "integrations/page_guard.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kCompaniesPath =
    "/crm/v3/objects/companies?limit=100&properties=name,domain,phone,city,country,zip,address,vat_id";

IntegrationResult<std::string> access_token(const SyncContext& context) {
  return required_credential(context.credentials, "access_token");
}

http_client::HttpRequest get_request(std::string url, const std::string& token) {
  return {.url = std::move(url), .headers = {{"Authorization", "Bearer " + token}}};
}

std::optional<std::string> non_empty_text(const json::Value& properties, std::string_view key) {
  const json::Value* value = properties.find(key);
  if (value == nullptr || !value->is_string() || value->as_string().empty()) return std::nullopt;
  return value->as_string();
}

// The relation of one element of `results`; nothing without a string id or properties.name.
std::optional<CrmRelation> company_relation(const json::Value& company) {
  const json::Value* id = company.find("id");
  const json::Value* properties = company.find("properties");
  const json::Value* name = properties != nullptr ? properties->find("name") : nullptr;
  if (id == nullptr || !id->is_string() || name == nullptr || !name->is_string()) return std::nullopt;
  return CrmRelation{.external_id = id->as_string(),
                     .name = name->as_string(),
                     .email = std::nullopt,
                     .phone = non_empty_text(*properties, "phone"),
                     .website = non_empty_text(*properties, "domain"),
                     .street = non_empty_text(*properties, "address"),
                     .city = non_empty_text(*properties, "city"),
                     .postal_code = non_empty_text(*properties, "zip"),
                     .country = non_empty_text(*properties, "country"),
                     .vat_id = non_empty_text(*properties, "vat_id")};
}

}  // namespace

std::vector<ConfigField> HubSpotProvider::credential_fields() const {
  return {{"access_token",
           "integrations.field.access_token",
           "integrations.help.hubspot_access_token",
           FieldKind::Password,
           {},
           true,
           "pat-..."}};
}

IntegrationResult<void> HubSpotProvider::test_connection(const SyncContext& context) const {
  auto token = access_token(context);
  if (!token) return fail(std::move(token).error());
  auto answer = build_provider_http_client().send(
      get_request(hubspot_base_url(context.config) + "/account-info/v3/details", *token));
  if (!answer) return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  if (answer->status == 401) {
    return fail(IntegrationError::invalid_credentials("HubSpot wees het access-token af (401)"));
  }
  return fail(provider_status_error("HubSpot /account-info", answer->status, answer->body));
}

IntegrationResult<SyncOutcome> HubSpotProvider::sync(const SyncContext& context) const {
  auto token = access_token(context);
  if (!token) return fail(std::move(token).error());
  const std::string base = hubspot_base_url(context.config);
  constexpr std::string_view what = "HubSpot /companies";
  PageLoopGuard guard{std::string(what)};
  SyncOutcome outcome;
  std::optional<std::string> after;
  while (true) {
    if (auto more = guard.next_page(); !more) return fail(std::move(more).error());
    std::string url = base + std::string(kCompaniesPath);
    if (after) url += "&after=" + percent_encode(*after);
    auto page = build_provider_http_client().send_for_json(get_request(std::move(url), *token), what);
    if (!page) return fail(std::move(page).error());
    const json::Value* results = page->find("results");
    if (results == nullptr || !results->is_array() || results->as_array().empty()) break;
    auto stored = upsert_crm_page(context, id(), results->as_array(), company_relation, outcome);
    if (!stored) return fail(std::move(stored).error());
    after = json_text_at(*page, "/paging/next/after");
    if (!after) break;
    if (auto fresh = guard.follow(*after); !fresh) return fail(std::move(fresh).error());
  }
  return outcome;
}

}  // namespace mendavor::integrations
