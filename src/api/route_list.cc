// The route table as data (route_list.h).
#include "api/route_list.h"

#include <algorithm>

#include "api/api_router.h"
#include "api/authenticate.h"
#include "json/writer.h"

namespace mendavor::api {
namespace {

std::string_view scope_name(Permission::Scope scope) {
  switch (scope) {
    case Permission::Scope::Company: return "company";
    case Permission::Scope::Default: return "default";
    case Permission::Scope::None: return "none";
    case Permission::Scope::Undeclared: break;
  }
  return "read";
}

json::Value permission_value(const Permission& permission) {
  json::Value out = json::Value::object();
  out.set("scope", scope_name(permission.scope));
  if (!permission.key.empty()) out.set("key", permission.key);
  if (!permission.alternative_key.empty()) out.set("alternative_key", permission.alternative_key);
  if (!permission.reason.empty()) out.set("reason", permission.reason);
  if (permission.creates_company) out.set("creates_company", true);
  return out;
}

json::Value body_limit_value(const http::BodyLimit& limit) {
  json::Value out = json::Value::object();
  out.set("max_bytes", limit.max_bytes);
  out.set("over_limit", limit.exceeded == http::BodyLimit::Exceeded::reject ? "reject" : "deliver");
  return out;
}

json::Value endpoint_value(const Endpoint& endpoint) {
  json::Value out = json::Value::object();
  out.set("module", std::string_view(endpoint.path).substr(0, endpoint.prefix_length));
  out.set("method", endpoint.method);
  out.set("path", endpoint.path);
  // A route on a public path that checks a permission key (saving an identity provider) asks its
  // caller for a session itself: it is not public.
  out.set("public", is_public_api_path(endpoint.path) && !endpoint.permission.has_key());
  out.set("permission", permission_value(endpoint.permission));
  out.set("body_limit", body_limit_value(endpoint.body_limit));
  return out;
}

}  // namespace

json::Value route_list(const Router& router) {
  std::vector<const Endpoint*> endpoints = router.endpoints();
  std::ranges::sort(endpoints, [](const Endpoint* a, const Endpoint* b) {
    return std::tie(a->path, a->method) < std::tie(b->path, b->method);
  });
  json::Value out = json::Value::array();
  for (const Endpoint* endpoint : endpoints) out.push_back(endpoint_value(*endpoint));
  return out;
}

std::string route_list_text() {
  Router router;
  mount_api_routes(router);
  std::string text = "[\n";
  const json::Value endpoints = route_list(router);
  bool first = true;
  for (const json::Value& endpoint : endpoints.as_array()) {
    if (!first) text += ",\n";
    first = false;
    text += json::to_string(endpoint);
  }
  text += "\n]\n";
  return text;
}

}  // namespace mendavor::api
