// The request and answer as the routes see them, free of the transport (Beast stays in
// http_transport.cc). The body is pulled piece by piece, so uploads are limited as they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pirvo {

// A pull source of body bytes. read() returns the count read (0 at the end of the body) or an
// error text (a broken stream, or the body limit passed).
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual std::expected<size_t, std::string> read(char* buffer, size_t size) = 0;
};

struct Request {
  std::string method;
  std::string path;
  std::string query;  // without "?"; empty when none
  std::string content_type;
  BodySource* body = nullptr;
};

struct Response {
  unsigned status = 200;
  std::string content_type;  // empty: no content type header
  std::string body;
};

Response json_response(unsigned status, std::string body);
Response text_response(unsigned status, std::string body);

}  // namespace pirvo
