// The front end's two file services and the server-wide header layer.
#include "http/front_end.h"

#include <array>

#include "http/compression.h"
#include "http/file_service.h"

namespace mendavor::http {

namespace {

// Picks one of two folder services by the request path, compresses its answer, and wraps handlers
// so that default headers are filled in last. A response passes from the service through
// compression to the cache policy, and then to the outer layer, which adds only names still
// absent. That order lets an inner value win over a default.
struct DefaultHeader {
  std::string_view name;
  std::string_view value;
};

// From the inside out: each layer adds its header only where the response lacks it.
constexpr std::array<DefaultHeader, 6> kSecurityHeaders = {{
    {"cache-control", "no-cache, no-store, must-revalidate"},
    {"content-security-policy",
     "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
     "blob:; font-src 'self'; media-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'; base-uri 'self'; "
     "form-action 'self'"},
    {"x-frame-options", "DENY"},
    {"x-content-type-options", "nosniff"},
    {"referrer-policy", "strict-origin-when-cross-origin"},
    {"permissions-policy", "camera=(self), microphone=(), geolocation=(), payment=()"},
}};

bool under_docs(std::string_view path) {
  // The prefix must end the path or be followed by a slash: "/docs-raw" and "/docs-raw/a" match,
  // "/docs-rawx" does not. Testing the size first keeps the index inside the view.
  return path.starts_with(kDocsPrefix) && (path.size() == kDocsPrefix.size() || path[kDocsPrefix.size()] == '/');
}

}  // namespace

Handler make_front_end(std::filesystem::path static_dir, std::filesystem::path docs_dir) {
  return
      [static_files = FileService(std::move(static_dir)), docs = FileService(std::move(docs_dir))](Request& request) {
        if (under_docs(request.path)) {
          // "/docs-raw/a" becomes "/a", and the bare prefix becomes an empty path, which the
          // service takes as its mount point.
          Response response = docs.serve(request, std::string_view(request.path).substr(kDocsPrefix.size()));
          compress_response(request, response);
          return response;
        }
        Response response = static_files.serve(request, request.path);
        compress_response(request, response);
        // This must be in place before the outer layer runs, or that layer would add its
        // "no-store" default instead.
        response.headers.set("cache-control", std::string(kStaticCacheControl));
        return response;
      };
}

void add_security_headers(Response& response) {
  for (const DefaultHeader& header : kSecurityHeaders) {
    response.headers.set_if_missing(std::string(header.name), std::string(header.value));
  }
}

Handler with_security_headers(Handler inner) {
  return [inner = std::move(inner)](Request& request) {
    Response response = inner(request);
    add_security_headers(response);
    return response;
  };
}

}  // namespace mendavor::http
