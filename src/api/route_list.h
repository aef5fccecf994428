// The route table of the API as data: every mounted endpoint with its module, permission and body
// limit. `mendavor --list-routes` prints it, and the API reference is generated from it, so the
// reference cannot drift from what the router serves.
#pragma once

#include <string>

#include "api/router.h"
#include "json/value.h"

namespace mendavor::api {

// One object per endpoint of `router`, ordered by path and then method:
//   {"module": "/api/v1/bank", "method": "POST", "path": "/api/v1/bank/import",
//    "public": false,
//    "permission": {"scope": "company", "key": "bank.import"},
//    "body_limit": {"max_bytes": 2097152, "over_limit": "reject"}}
// scope is "read" (a read route: no key declared, its handler checks what it reads), "company"
// (`key`, or `alternative_key` when present, in the company the request acts on), "default" (`key`
// through the caller's groups of company `default`) or "none" (`reason` says what guards the
// route instead); "creates_company": true marks a route that creates the company it names.
// "public" is true where the route passes without credentials. over_limit is "reject" (413) or
// "deliver" (the handler answers its own error).
json::Value route_list(const Router& router);

// route_list of the program's whole route table (mount_api_routes), as JSON text with one
// endpoint per line and a closing newline. Builds the table only: no database, no network.
std::string route_list_text();

}  // namespace mendavor::api
