// The CORS policy and its layer.
#include "api/cors.h"

#include "core/validation.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

bool has_control_byte(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
  }
  return false;
}

void add_cors_headers(const CorsPolicy& policy, const http::Request& request, http::Response& response) {
  if (auto origin = policy.allow_origin(request.header("origin"))) {
    response.headers.set("access-control-allow-origin", std::move(*origin));
  }
  response.headers.add("vary", std::string(kVary));
}

}  // namespace

Result<CorsPolicy> CorsPolicy::from_env(std::optional<std::string_view> value) {
  std::string_view text = value && is_valid_utf8(*value) ? trim_white_space(*value) : std::string_view{};
  CorsPolicy policy;
  if (text == "*") {
    policy.any_origin = true;
    return policy;
  }
  if (text.empty()) {
    policy.origins = {"http://localhost", "http://localhost:8080", "http://127.0.0.1", "http://127.0.0.1:8080"};
    return policy;
  }
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view entry = trim_white_space(text.substr(0, comma));
    if (entry == "*") return fail(DomainError::validation(std::string(kCorsStarMixed)));
    if (!entry.empty() && !has_control_byte(entry)) policy.origins.emplace_back(entry);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return policy;
}

std::optional<std::string> CorsPolicy::allow_origin(std::optional<std::string_view> origin) const {
  if (any_origin) return std::string("*");
  if (!origin) return std::nullopt;
  for (const std::string& allowed : origins) {
    if (allowed == *origin) return allowed;
  }
  return std::nullopt;
}

http::Response handle_cors(const CorsPolicy& policy, http::Request& request, const Next& next) {
  if (request.method == "OPTIONS") {
    http::Response preflight = http::Response::empty(200);
    add_cors_headers(policy, request, preflight);
    preflight.headers.set("access-control-allow-methods", "*");
    preflight.headers.set("access-control-allow-headers", "*");
    return preflight;
  }
  http::Response response = next(request);
  add_cors_headers(policy, request, response);
  return response;
}

}  // namespace mendavor::api
