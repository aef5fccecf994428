// Request: one HTTP request as the transport hands it to a handler. A plain value type with no
// dependency on the transport, so routers, layers and readers (and their tests) build on it
// without Beast.
//
// Everything here is as the client sent it: the target is not normalised or percent-decoded,
// which is what the authentication rules and the path readers expect. Untrusted throughout.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/headers.h"

namespace mendavor::http {

// Values that a layer attaches to a request for the layers and the handler further in (the
// caller's principal, a router's captures), keyed by their type: at most one value per type.
// Types must be copyable.
class Extensions {
 public:
  // Stores `value`, replacing an earlier value of the same type.
  template <class T>
  void insert(T value) {
    if (T* existing = get<T>()) {
      *existing = std::move(value);
      return;
    }
    values_.emplace_back(std::move(value));
  }
  // The stored value of type T, or null. The pointer lives until the next insert.
  template <class T>
  T* get() {
    for (std::any& value : values_) {
      if (T* found = std::any_cast<T>(&value)) return found;
    }
    return nullptr;
  }
  template <class T>
  const T* get() const {
    for (const std::any& value : values_) {
      if (const T* found = std::any_cast<T>(&value)) return found;
    }
    return nullptr;
  }

 private:
  std::vector<std::any> values_;
};

struct Request {
  std::string method;  // as sent, e.g. "GET"; methods are case-sensitive
  std::string target;  // the request target exactly as sent, e.g. "/api/v1/x?company_id=a%20b"
  std::string path;    // the target before the first "?", raw (see split_target)
  std::string query;   // the target after the first "?", raw; empty when there is none
  int version = 11;    // 10 for HTTP/1.0, 11 for HTTP/1.1, 20 for HTTP/2
  Headers headers;
  std::string body;
  // True when the body was longer than the limit the transport applied to this request and
  // the limit asked for the request to be delivered anyway (BodyLimit::Exceeded::deliver):
  // `body` then holds only a prefix, possibly empty. Body readers refuse such a request as
  // their format requires.
  bool body_over_limit = false;

  // The TCP peer of the connection (not a forwarded address). An IPv4 peer reached over an
  // IPv6 socket is given in IPv4 form.
  std::string peer_address;
  std::uint16_t peer_port = 0;

  Extensions extensions;

  // The first value of header `name` (case-insensitive), or nullopt.
  std::optional<std::string_view> header(std::string_view name) const { return headers.get(name); }
};

struct TargetParts {
  std::string_view path;
  std::string_view query;
};

// Splits a raw request target into its path and query, without decoding. For the usual
// origin form ("/a/b?x=1") the path is everything before the first "?". For the absolute form
// ("http://host:8080/a?x=1") the scheme and authority are dropped ("/a"; "/" when the target
// has no path). The asterisk form ("*") and anything else is its own path.
TargetParts split_target(std::string_view target);

}  // namespace mendavor::http
