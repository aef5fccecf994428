// The integrations module: a company's configured links with outside services, the providers and
// the catalogue, the connection test, the manual sync, the payout matching, the run history and
// the PSD2 consents (start, and the public callback the aggregator sends the browser to).
//
// The company is the query's `company_id` exactly as sent ("default" when absent); create takes
// the body's first. Every route that changes an integration or calls its provider checks
// `integration.manage` there, for sessions and API keys alike. Integration errors leave only
// through map_integration_error: 400 with the key alone, the detail in the log. The credentials
// are sealed before they are stored and never read back into an answer or a log line.
#include "api/routes/mounts.h"

#include <type_traits>

#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/integrations/integration_records.h"
#include "api/routes/integrations/psd2_records.h"
#include "integrations/integration_changes.h"
#include "integrations/integration_writes.h"
#include "integrations/payments/settlement_match.h"
#include "integrations/provider_configs.h"
#include "integrations/psd2/psd2_consent_flow.h"
#include "integrations/registry.h"
#include "integrations/sync_run.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using integration_routes::CreatePayload;
using integrations::IntegrationError;
using integrations::IntegrationResult;

Reply list_company_integrations(RequestContext& ctx);
Reply create_integration(RequestContext& ctx);
Reply list_registered_providers(RequestContext& ctx);
Reply list_integration_catalog(RequestContext& ctx);
Reply show_integration(RequestContext& ctx);
Reply update_integration(RequestContext& ctx);
Reply delete_integration(RequestContext& ctx);
Reply test_integration(RequestContext& ctx);
Reply sync_integration(RequestContext& ctx);
Reply match_payouts(RequestContext& ctx);
Reply list_integration_runs(RequestContext& ctx);
Reply start_psd2_consent(RequestContext& ctx);
Reply psd2_callback(RequestContext& ctx);

constexpr Permission kManage = key_in_company("integration.manage");

const Route kRoutes[] = {
    {"GET", "/", list_company_integrations},
    {"POST", "/", create_integration, kManage},
    {"GET", "/providers", list_registered_providers},
    {"GET", "/catalog", list_integration_catalog},
    {"GET", "/get", show_integration},
    {"POST", "/update", update_integration, kManage},
    {"POST", "/delete", delete_integration, kManage},
    {"POST", "/test", test_integration, kManage},
    {"POST", "/sync", sync_integration, kManage},
    {"POST", "/match-payouts", match_payouts, kManage},
    {"GET", "/runs", list_integration_runs},
    {"POST", "/psd2/start-consent", start_psd2_consent, kManage},
    {"GET", "/psd2/callback", psd2_callback},  // public: the aggregator's redirect of the browser
};

// ---------------------------------------------------------------- shared pieces

// An integration result as the API's: errors through map_integration_error.
template <class T>
Result<T> mapped(IntegrationResult<T> result) {
  if (!result) return fail(integrations::map_integration_error(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

const integrations::Registry& registry_of(const RequestContext& ctx) {
  static const integrations::Registry kEmpty;
  const auto& shared = ctx.state().integrations;
  return shared && shared->registry ? *shared->registry : kEmpty;
}

// The master key, null when it is not loaded (sealing then fails with Crypto).
const secrets::MasterKey* master_key_or_null(const RequestContext& ctx) {
  return ctx.master_key().value_or(nullptr);
}

// The integrations' handle for this request: its pool, with the key and registry of the start.
Result<integrations::IntegrationsContext> integrations_context(const RequestContext& ctx) {
  const auto& shared = ctx.state().integrations;
  if (!shared) return fail(DomainError::internal("the integrations are not loaded"));
  return integrations::IntegrationsContext{ctx.storage(), shared->master_key, shared->registry};
}

// ---------------------------------------------------------------- reads

// GET /: {"items":[Integration...]} by provider, then name.
Reply list_company_integrations(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto rows = TRY(mapped(integrations::list_integrations(ctx.pool(), company)));
  json::Value items = json::Value::array();
  for (const auto& row : rows) items.push_back(integrations::serialize_integration(row));
  return object_response({{"items", std::move(items)}});
}

// GET /get?id=: the Integration itself.
Reply show_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto row = TRY(mapped(integrations::find_integration(ctx.pool(), query.id, company)));
  return json_response(integrations::serialize_integration(row));
}

// GET /providers: {"providers":[{"kind","label_key"}...]} in id order.
Reply list_registered_providers(RequestContext& ctx) {
  return object_response({{"providers", integrations::providers_json(registry_of(ctx))}});
}

// GET /catalog: {"items":[CatalogEntry + in_registry...]} in catalogue order.
Reply list_integration_catalog(RequestContext& ctx) {
  return object_response({{"items", integrations::catalog_json(registry_of(ctx))}});
}

// GET /runs?id=: {"items":[IntegrationRun...]}, the latest 50, newest first.
Reply list_integration_runs(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(mapped(integrations::find_integration(ctx.pool(), query.id, company)));
  auto runs = TRY(mapped(integrations::list_runs(ctx.pool(), company, query.id)));
  return object_response({{"items", std::move(runs)}});
}

// ---------------------------------------------------------------- writes

// POST /: the new Integration (enabled, credentials sealed).
Reply create_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<CreatePayload>());
  integrations::WipeOnExit wipe(payload.integration.credentials);
  auto company = TRY(ctx.require_sent_company_access(payload.company_id ? payload.company_id : query.company_id));
  auto created = TRY(mapped(integrations::create_integration(ctx.pool(), registry_of(ctx), master_key_or_null(ctx),
                                                             company, payload.integration)));
  return json_response(integrations::serialize_integration(created));
}

// POST /update?id=: the updated Integration; absent fields keep their values, new credentials
// replace the stored ones whole, and a changed address without new credentials clears them.
Reply update_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto update = TRY(ctx.body<integrations::IntegrationUpdate>());
  std::optional<integrations::WipeOnExit> wipe;
  if (update.credentials) wipe.emplace(*update.credentials);
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto changed =
      TRY(mapped(integrations::change_integration(ctx.pool(), master_key_or_null(ctx), company, query.id, update)));
  return json_response(integrations::serialize_integration(changed));
}

// POST /delete?id=: {"deleted":true}; its runs, drafts and bank consents go with it.
Reply delete_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const bool deleted = TRY(mapped(integrations::delete_integration(ctx.pool(), company, query.id)));
  if (!deleted) return fail(integrations::map_integration_error(IntegrationError::not_found(query.id)));
  integrations::audit_integration(ctx.pool(), company, "delete", query.id);
  return object_response({{"deleted", true}});
}

// ---------------------------------------------------------------- the provider

// POST /test?id=: {"status":"ok"} when the provider accepts the stored credentials.
Reply test_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto context = TRY(integrations_context(ctx));
  auto slot = TRY(ctx.enter_peer_call());
  TRY(mapped(integrations::test_integration_connection(context, company, query.id)));
  integrations::audit_integration(ctx.pool(), company, "test", query.id, "ok");
  return object_response({{"status", "ok"}});
}

// POST /sync?id=: one run with the trigger "manual"; the outcome
// {"events_processed","events_skipped","new_cursor","note"}.
Reply sync_integration(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto context = TRY(integrations_context(ctx));
  auto slot = TRY(ctx.enter_peer_call());
  auto outcome =
      TRY(mapped(integrations::run_integration_sync(context, company, query.id, integrations::SyncTrigger::Manual)));
  auto optional_text = [](const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); };
  return object_response({{"events_processed", outcome.events_processed},
                          {"events_skipped", outcome.events_skipped},
                          {"new_cursor", optional_text(outcome.new_cursor)},
                          {"note", optional_text(outcome.note)}});
}

// POST /match-payouts?id=: {"matched": n}, the integration's paid settlements whose bank line has
// been staged since, turned into drafts. Calls no outside service; the provider, `enabled` and the
// credentials are not looked at, and an unreadable configuration counts as one without accounts.
Reply match_payouts(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto row = TRY(mapped(integrations::find_integration(ctx.pool(), query.id, company)));
  const auto config = integrations::provider_config_or_default<integrations::MollieSettlementConfig>(row.config);
  const std::uint64_t matched =
      TRY(mapped(integrations::match_settlements_to_bank(ctx.pool(), row.id, company, config)));
  return object_response({{"matched", matched}});
}

// ---------------------------------------------------------------- PSD2 consents

// POST /psd2/start-consent: {"consent_id","authorize_url"} of a new pending consent. The company
// is the body's; integration.manage is asked there of sessions and API keys alike.
Reply start_psd2_consent(RequestContext& ctx) {
  auto body = TRY(ctx.body<integration_routes::StartConsentBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto context = TRY(integrations_context(ctx));
  auto slot = TRY(ctx.enter_peer_call());
  auto started = TRY(mapped(integrations::start_psd2_consent(context, company, {body.id, body.bank_id, body.market})));
  return object_response({{"consent_id", started.consent_id}, {"authorize_url", started.authorize_url}});
}

// GET /psd2/callback?state=&code=&error=: needs no login (the aggregator sends the browser here);
// the state token alone finds the consent. Always 303 to the integrations page with the result key.
Reply psd2_callback(RequestContext& ctx) {
  auto query = TRY(ctx.query<integrations::Psd2CallbackQuery>());
  auto context = TRY(integrations_context(ctx));
  http::Response response = http::Response::empty(303);
  response.headers.set("location",
                       integrations::psd2_redirect_location(integrations::complete_psd2_consent(context, query)));
  return response;
}

}  // namespace

void mount_integrations(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
