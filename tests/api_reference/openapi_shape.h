// A check of the shape of an OpenAPI 3.1 document, for the tests of the generated reference (no
// validator package is at hand): what tools that read the document rely on.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"

namespace mendavor::testing {

// Every way `document` departs from the OpenAPI 3.1 shape, each naming its place: "openapi" is
// "3.1.x"; info has a title and a version; every path starts with "/" and its operations have
// non-empty responses keyed by status or "default", each with a description; every parameter has
// name, in (path, query, header or cookie) and a schema, path parameters are required and match
// the path template's `{name}` segments one to one; operationIds are unique; security
// requirements name declared schemes; a request body has content; every local "$ref" resolves.
std::vector<std::string> openapi_shape_problems(const json::Value& document);

}  // namespace mendavor::testing
