// The request audit layer: the innermost layer of the API, just inside the authentication gate.
// It sees every admitted request and its answer; the audit trail records successful changing
// requests here. Until that trail exists the layer passes requests on unchanged.
#pragma once

#include "api/middleware.h"
#include "http/request.h"
#include "http/response.h"

namespace mendavor::api {

struct AppState;

// Calls next(request) and returns its answer unchanged; never answers by itself.
http::Response audit_mutating_request(const AppState& state, http::Request& request, const Next& next);

}  // namespace mendavor::api
