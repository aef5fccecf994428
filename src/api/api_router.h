// The JSON API under /api/v1: every module's routes behind one stack of layers.
//
// A request whose path some route knows runs through the layers, outermost first:
//   1. five security response headers (x-content-type-options, x-frame-options, x-xss-protection,
//      referrer-policy, permissions-policy), each added only where the answer lacks it;
//   2. request tracing: debug lines for start and end, an error line "response failed" with the
//      status and the latency for every 5xx answer;
//   3. CORS (cors.h), which answers OPTIONS itself;
//   4. the authentication gate (authenticate.h), which attaches the Principal;
//   5. the request audit (request_audit.h), which queues one audit row per successful change;
// and then the route: the handler of its method, or 405 with `allow` when the path knows the
// method not (so after authentication). The handler's Failure becomes its answer
// (error_response.h); an exception escaping a handler becomes Internal. A path no route knows
// goes to the fallback (the static front end) untouched.
//
// Thread-safe after construction; one ApiRouter serves every handler thread.
#pragma once

#include <memory>

#include "api/app_state.h"
#include "api/cors.h"
#include "api/router.h"
#include "http/response.h"
#include "http/server.h"

namespace mendavor::api {

// Mounts every module of the API under its prefix (the route table of the API).
void mount_api_routes(Router& router);

class ApiRouter {
 public:
  ApiRouter(std::shared_ptr<const AppState> state, CorsPolicy cors, Router routes, http::Handler fallback);

  http::Response handle(http::Request& request) const;

  // The body limit of the route a request head names (the default for unknown paths and methods).
  // Quick and non-blocking: for the transport's I/O threads.
  http::BodyLimit body_limit(const http::Request& head) const;

  const AppState& state() const { return *state_; }

 private:
  http::Response through_layers(http::Request& request, const PathMatch& match) const;
  http::Response dispatch(http::Request& request, const PathMatch& match) const;

  // Constant after construction.
  const std::shared_ptr<const AppState> state_;
  const CorsPolicy cors_;
  const Router routes_;
  const http::Handler fallback_;
};

// The API of the program: mount_api_routes behind the layers, `fallback` for every other path.
// The returned handler shares the router.
std::shared_ptr<const ApiRouter> api_router(AppState state, CorsPolicy cors, http::Handler fallback);

// A transport handler calling `router`.
http::Handler as_handler(std::shared_ptr<const ApiRouter> router);

}  // namespace mendavor::api
