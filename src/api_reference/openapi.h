// docs/openapi.json: the reference as an OpenAPI 3.1 document that tools can read.
#pragma once

#include <span>

#include "api_reference/reference_join.h"
#include "json/value.h"

namespace mendavor::api_reference {

// The session header the login hands out, and the bearer token of an API key.
inline constexpr std::string_view kSessionHeader = "x-session-id";

// The OpenAPI 3.1 document of `modules`: every route under "paths" (path templates as the router
// writes them), its parameters, request body, answer and error statuses, and the shared answers
// it can give besides (the transport's plain-text refusals, the gate's bare 401 and 403, an
// unknown company, a server failure) as references to "components/responses"; the route table's
// permission and body limit as "x-permission" and "x-body-limit"; public routes with an empty
// "security". A route without description gets a "default" answer saying so.
json::Value openapi_document(std::span<const ModuleEntry> modules);

}  // namespace mendavor::api_reference
