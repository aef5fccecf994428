// Response helpers.
#include "http/response.h"

namespace mendavor::http {

// Builds small in-memory answers, and turns a streamed answer into one by pulling pieces until an
// empty one.
Response Response::text(int status, std::string body) {
  Response response;
  response.status = status;
  response.headers.set("content-type", "text/plain; charset=utf-8");
  response.body = std::move(body);
  return response;
}

Response Response::empty(int status) {
  Response response;
  response.status = status;
  return response;
}

Result<void> collect_body(Response& response) {
  if (!response.stream) return {};
  response.body.clear();
  for (;;) {
    std::string_view piece = TRY(response.stream->next());
    if (piece.empty()) break;
    response.body.append(piece);
  }
  // Reached only after the empty piece; on a failure TRY has returned and the stream stays set.
  response.stream.reset();
  return {};
}

}  // namespace mendavor::http
