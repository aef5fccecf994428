// Router: the route table of the API. A route is a method and a path pattern whose segments are
// literal or a `{name}` capture of one whole segment; modules mount their routes under a prefix.
//
//   const Route kRoutes[] = {
//       {"GET", "/list", list_groups},
//       {"GET", "/{id}", get_group},
//       {"POST", "/create", create_group, key_in_company("admin.groups")},
//   };
//   void mount_groups(Router& router) { router.add(kRoutes); }
//   ...
//   api.mount("/api/v1/groups", mount_groups);   // answers GET /api/v1/groups/list, ...
//
// Matching works on the raw path (not percent-decoded), segment by segment; a literal segment
// wins over a capture at the same place, and matching backtracks when the literal leads nowhere.
// "/" mounted under a prefix answers at the prefix itself, not at the prefix and a slash. A GET
// route answers HEAD as well. Each route remembers its module prefix; its handler sees the path
// without it. Every route is registered under its full path, so overlapping prefixes coexist
// ("/api/v1/bank" and "/api/v1/bank/match-rules").
//
// Every write route (POST, PUT, DELETE, PATCH) declares the permission key it checks, or says
// explicitly that it checks none and why (route_permission.h); Router::add refuses one that does
// neither, so no write can be added without its check. The key is checked by the request context
// where the handler names the company it acts on (RequestContext::require_company_access).
//
// Built once at start (not thread-safe while adding); read-only and shareable afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/reply.h"
#include "api/route_permission.h"
#include "http/server.h"

namespace mendavor::api {

class RequestContext;

using RouteHandler = std::function<Reply(RequestContext&)>;

struct Route {
  std::string_view method;  // "GET", "POST", "PUT", "DELETE", "PATCH", ...
  std::string_view path;    // relative to the prefix it is mounted under; starts with "/"
  RouteHandler handler;
  Permission permission = {};
  // How large a body the transport accepts for this route (default: 2 MiB, refused with 413).
  http::BodyLimit body_limit = {};
};

// One registered route, with what matching needs to run it.
struct Endpoint {
  std::string method;
  std::string path;  // the full pattern, prefix included ("/api/v1/groups/{id}")
  RouteHandler handler;
  Permission permission;
  http::BodyLimit body_limit;
  std::size_t prefix_length = 0;      // bytes of the module prefix stripped for the handler
  std::vector<std::string> captures;  // the names of the `{name}` segments, in path order
};

// A path that some route knows: its endpoints (one per method) and the captured raw segments.
struct PathMatch {
  std::span<const Endpoint> endpoints;
  std::vector<std::string_view> values;  // views into the matched path

  // The endpoint serving `method` (GET serves HEAD); null when the path knows no such method.
  const Endpoint* find(std::string_view method) const;
  // The methods served, for an `allow` header: "GET, HEAD, POST".
  std::string allowed_methods() const;
};

class Router {
 public:
  Router();

  // Adds routes under this router's prefix. A second route with the same method and full path,
  // a capture name used twice in one path, a write route without a Permission or a read route
  // with one, is a programming error: std::logic_error naming the route.
  Router& add(const Route& route);
  Router& add(std::span<const Route> routes);

  // Runs `mount_routes` with a router whose routes land under this router's prefix + `prefix`.
  void mount(std::string_view prefix, const std::function<void(Router&)>& mount_routes);

  // The routes known for `path` (a raw path starting with "/"); nullopt when no route matches the
  // path whatever the method. The match refers into the router and into `path`.
  std::optional<PathMatch> match(std::string_view path) const;

  const std::string& prefix() const { return prefix_; }

  // Every registered endpoint (of the whole table, whatever this router's prefix), by path.
  // The pointers refer into the router.
  std::vector<const Endpoint*> endpoints() const;

 private:
  struct Node;
  Router(std::shared_ptr<Node> root, std::string prefix);

  std::shared_ptr<Node> root_;
  std::string prefix_;
};

}  // namespace mendavor::api
