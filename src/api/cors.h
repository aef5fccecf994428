// Cross-origin requests: which origins may call the API, and the layer that answers preflights.
//
// MENDAVOR_CORS_ORIGINS, read once at start: "*" (after trimming) for any origin; else a
// comma-separated list of exact origins (entries trimmed; empty ones and ones with control
// characters dropped; the list may end up empty: then no cross-origin caller is allowed);
// missing, not UTF-8 or blank: the local origins http://localhost, http://localhost:8080,
// http://127.0.0.1, http://127.0.0.1:8080. A "*" beside other entries is refused.
//
// The layer: an OPTIONS request is answered here (200, empty body) and goes no further in; every
// other answer gets the CORS headers on its way out. `access-control-allow-origin` is "*" for any
// origin, else the request's `origin` when it equals a listed origin byte for byte, else absent;
// `vary` is appended; allow-methods and allow-headers "*" go on OPTIONS answers only; no
// credentials, max-age or exposed headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/middleware.h"
#include "core/result.h"
#include "http/request.h"
#include "http/response.h"

namespace mendavor::api {

struct CorsPolicy {
  bool any_origin = false;
  std::vector<std::string> origins;  // when not any_origin; exact texts, in their order

  // The policy of a MENDAVOR_CORS_ORIGINS value (nullopt when unset).
  // Failure: Validation kCorsStarMixed.
  static Result<CorsPolicy> from_env(std::optional<std::string_view> value);

  // The `access-control-allow-origin` value for a request with this `origin` header, if any.
  std::optional<std::string> allow_origin(std::optional<std::string_view> origin) const;
};

inline constexpr std::string_view kCorsStarMixed =
    "\"*\" allows every origin and cannot be combined with other entries";

http::Response handle_cors(const CorsPolicy& policy, http::Request& request, const Next& next);

}  // namespace mendavor::api
