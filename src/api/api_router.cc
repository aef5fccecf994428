// The layer stack of the API and the table of its modules.
#include "api/api_router.h"

#include <array>
#include <chrono>
#include <exception>
#include <new>

#include "api/authenticate.h"
#include "api/error_response.h"
#include "api/middleware.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/routes/mounts.h"
#include "core/log.h"
#include "storage/connection.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kTraceTarget = "mendavor::api::trace";

// Every module of the API, one row each, mounted in this order. A module's routes file holds
// its own route table and its mount function.
struct Module {
  std::string_view prefix;
  void (*mount)(Router&);
};

const Module kModules[] = {
    {"/api/v1/auth", mount_auth},
    {"/api/v1/groups", mount_groups},
    {"/api/v1/audit", mount_audit},
    {"/api/v1/integrity", mount_integrity},
    {"/api/v1/monitor", mount_monitor},
    {"/api/v1/demo", mount_demo},
    {"/api/v1/journals", mount_journals},
    {"/api/v1/transactions", mount_transactions},
    {"/api/v1/ledger", mount_ledger},
    {"/api/v1/coa-templates", mount_coa_templates},
    {"/api/v1/account-rules", mount_account_rules},
    {"/api/v1/periods", mount_periods},
    {"/api/v1/yearend", mount_yearend},
    {"/api/v1/currency", mount_currency},
    {"/api/v1/relations", mount_relations},
    {"/api/v1/documents", mount_documents},
    {"/api/v1/budgets", mount_budgets},
    {"/api/v1/reports", mount_reports},
    {"/api/v1/margin", mount_margin},
    {"/api/v1/vat", mount_vat},
    {"/api/v1/kor", mount_kor},
    {"/api/v1/imports", mount_imports},
    {"/api/v1/search", mount_search},
    {"/api/v1/bank", mount_bank},
    {"/api/v1/bank/match-rules", mount_bank_rules},
    {"/api/v1/templates", mount_templates},
    {"/api/v1/settings", mount_settings},
    {"/api/v1/xaf", mount_xaf},
    {"/api/v1/bulk-edit", mount_bulk_edit},
    {"/api/v1/anomalies", mount_anomalies},
    {"/api/v1/companies", mount_companies},
    {"/api/v1/approvals", mount_approvals},
    {"/api/v1/oauth", mount_oauth},
    {"/api/v1/annual-report", mount_annual_report},
    {"/api/v1/ocr", mount_ocr},
    {"/api/v1/mailbox", mount_mailbox},
    {"/api/v1/mobile-capture", mount_mobile_capture},
    {"/api/v1/integrations", mount_integrations},
    {"/api/v1/integrations/drafts", mount_integration_drafts},
    {"/api/v1/client", mount_client_portal},
    {"/api/v1/analysis", mount_analysis},
    {"/api/v1/custom-reports", mount_custom_reports},
    {"/api/v1/scenarios", mount_scenarios},
    {"/api/v1/recap", mount_recap},
    {"/api/v1", mount_questions},
    {"/api/v1/time-entries", mount_time_entries},
    {"/api/v1/workbench", mount_workbench},
    {"/api/v1/action-items", mount_action_items},
    {"/api/v1/exports", mount_exports},
    {"/api/v1/ubl", mount_ubl},
    {"/api/v1/peppol", mount_peppol},
    {"/api/v1/email", mount_email},
};

struct SecurityHeader {
  std::string_view name;
  std::string_view value;
};

constexpr std::array<SecurityHeader, 5> kSecurityHeaders = {{
    {"x-content-type-options", "nosniff"},
    {"x-frame-options", "DENY"},
    {"x-xss-protection", "1; mode=block"},
    {"referrer-policy", "strict-origin-when-cross-origin"},
    {"permissions-policy", "camera=(), microphone=(), geolocation=()"},
}};

http::Response trace_request(http::Request& request, const Next& next) {
  const auto started = std::chrono::steady_clock::now();
  // The path only: queries may carry tokens (invitation links) that have no place in a log.
  log::at(log::Level::debug, kTraceTarget, "started processing request method={} path={} version={}", request.method,
          request.path,
          request.version == 20   ? "HTTP/2.0"
          : request.version == 10 ? "HTTP/1.0"
                                  : "HTTP/1.1");
  http::Response response = next(request);
  const auto latency =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  log::at(log::Level::debug, kTraceTarget, "finished processing request latency={} ms status={}", latency,
          response.status);
  if (response.status >= 500) {
    log::at(log::Level::error, kTraceTarget, "response failed status={} latency={} ms method={} path={}",
            response.status, latency, request.method, request.path);
  }
  return response;
}

}  // namespace

void mount_api_routes(Router& router) {
  for (const Module& module : kModules) router.mount(module.prefix, module.mount);
}

ApiRouter::ApiRouter(std::shared_ptr<const AppState> state, CorsPolicy cors, Router routes, http::Handler fallback)
    : state_(std::move(state)), cors_(std::move(cors)), routes_(std::move(routes)), fallback_(std::move(fallback)) {}

http::Response ApiRouter::handle(http::Request& request) const {
  auto match = routes_.match(request.path);
  if (!match) return fallback_(request);
  return through_layers(request, *match);
}

http::Response ApiRouter::through_layers(http::Request& request, const PathMatch& match) const {
  auto route = [&](http::Request& r) { return dispatch(r, match); };
  auto audit = [&](http::Request& r) { return audit_mutating_request(*state_, r, route); };
  auto authenticate = [&](http::Request& r) { return authenticate_request(*state_, r, audit); };
  auto cors = [&](http::Request& r) { return handle_cors(cors_, r, authenticate); };
  http::Response response = trace_request(request, cors);
  for (const SecurityHeader& header : kSecurityHeaders) {
    response.headers.set_if_missing(std::string(header.name), std::string(header.value));
  }
  return response;
}

http::Response ApiRouter::dispatch(http::Request& request, const PathMatch& match) const {
  const Endpoint* endpoint = match.find(request.method);
  if (endpoint == nullptr) {
    http::Response refused = http::Response::empty(405);
    refused.headers.add("allow", match.allowed_methods());
    return refused;
  }
  std::string_view path = std::string_view(request.path).substr(endpoint->prefix_length);
  if (path.empty()) path = "/";
  RequestContext context(*state_, request, path, endpoint->captures, match.values, endpoint->permission);
  try {
    Reply reply = endpoint->handler(context);
    if (reply) return std::move(*reply);
    return failure_response(std::move(reply).error());
  } catch (const std::bad_alloc&) {
    // Memory ran out for this request only: the client may try again in a moment, as when the
    // database runs out of it.
    return into_error_response(DomainError::storage(std::string(storage::kHandlerOutOfMemory)));
  } catch (const std::exception& e) {
    return into_error_response(DomainError::internal(e.what()));
  } catch (...) {
    return into_error_response(DomainError::internal("unknown exception in a route handler"));
  }
}

http::BodyLimit ApiRouter::body_limit(const http::Request& head) const {
  if (auto match = routes_.match(head.path)) {
    if (const Endpoint* endpoint = match->find(head.method)) return endpoint->body_limit;
  }
  return {};
}

std::shared_ptr<const ApiRouter> api_router(AppState state, CorsPolicy cors, http::Handler fallback) {
  Router routes;
  mount_api_routes(routes);
  return std::make_shared<const ApiRouter>(std::make_shared<const AppState>(std::move(state)), std::move(cors),
                                           std::move(routes), std::move(fallback));
}

http::Handler as_handler(std::shared_ptr<const ApiRouter> router) {
  return [router = std::move(router)](http::Request& request) { return router->handle(request); };
}

}  // namespace mendavor::api
