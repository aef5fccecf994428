// The browser front end and the documentation folder, and the response headers the server
// puts around everything it answers.
//
// Start-up assembles the server's handler as
//     with_security_headers(api router, falling back to make_front_end(static_dir, docs_dir))
// so that:
//   - `/docs-raw` and everything below it is served from the documentation folder (prefix
//     removed), compressed, and gets its `cache-control` from the outer layer:
//     "no-cache, no-store, must-revalidate";
//   - every other path is served from the static folder, compressed, with `cache-control`
//     "public, max-age=300, must-revalidate" on every answer (404, 405 and 301 included),
//     replacing a value already present;
//   - API answers keep their own headers, the outer layer adding only what they lack.
#pragma once

#include <filesystem>
#include <string_view>

#include "http/response.h"

namespace mendavor::http {

inline constexpr std::string_view kDocsPrefix = "/docs-raw";
inline constexpr std::string_view kStaticCacheControl = "public, max-age=300, must-revalidate";

// The front end: `/docs-raw[/...]` from `docs_dir`, everything else from `static_dir` (see
// above). Both folders may be missing; their paths then answer 404. Thread-safe.
Handler make_front_end(std::filesystem::path static_dir, std::filesystem::path docs_dir);

// Sets each of the server's six headers when the response does not have it yet, in this
// order: cache-control, content-security-policy, x-frame-options, x-content-type-options,
// referrer-policy, permissions-policy.
void add_security_headers(Response& response);

// `inner` followed by add_security_headers: the outermost layer of the server.
Handler with_security_headers(Handler inner);

}  // namespace mendavor::http
