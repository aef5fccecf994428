// Response: what a handler answers, and Handler, the function from request to response.
//
// A response body is either bytes in memory (`body`) or a BodyStream that the transport pulls
// piece by piece while writing (files, compressed output), so large bodies never sit in memory
// whole. The transport owns the framing: it sets `content-length` or chunked encoding itself
// and ignores such headers from handlers, except that for a HEAD request a `content-length`
// set by the handler is sent as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/headers.h"
#include "http/request.h"

namespace mendavor::http {

// A body produced while the response is written. Pulled by one thread at a time, never
// concurrently; it may block briefly (disk reads, compression), never on the network.
class BodyStream {
 public:
  virtual ~BodyStream() = default;

  // The exact number of bytes the stream produces, when known before the first piece; nullopt
  // makes the transport use chunked encoding.
  virtual std::optional<std::uint64_t> size() const = 0;

  // The next piece of the body; an empty piece marks the end. The view stays valid until the
  // next call. Failure: an error (a file that went away); the transport then drops the
  // connection, since the status line has already gone out.
  virtual Result<std::string_view> next() = 0;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;                    // used when `stream` is null
  std::unique_ptr<BodyStream> stream;  // when set, the body; `body` is ignored

  // A plain-text answer: `content-type` "text/plain; charset=utf-8".
  static Response text(int status, std::string body);
  // An answer with no body and no headers.
  static Response empty(int status);
};

// Reads a streamed body into `response.body` and drops the stream (in-process tests and layers
// that must see the whole body). Nothing happens for an in-memory body.
// Failure: the stream's error; `body` then holds what was read so far.
Result<void> collect_body(Response& response);

// A request handler. It runs on one of the transport's handler threads and may block (SQLite,
// outbound calls); it must return. An exception that escapes it is answered with 500. The
// request is mutable so that layers can attach extensions before calling the next handler.
using Handler = std::function<Response(Request&)>;

}  // namespace mendavor::http
