// The rules both transports (HTTP/1.1 in server.cc, HTTP/2 in http2_connection.cc) apply to
// what crosses the wire, so that an answer looks the same whichever protocol carries it.
//
// Transport-internal and plain C++: no Beast, Asio or nghttp2.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "http/headers.h"

namespace mendavor::http::detail {

// The plain-text answer to a request body longer than its route allows (status 413).
inline constexpr std::string_view kBodyTooLarge = "Failed to buffer the request body: length limit exceeded";
// The plain-text answer to a request head larger than ServerOptions::header_limit (status 431).
inline constexpr std::string_view kHeadTooLarge = "Request header fields too large";

// A field name made of token characters only, not empty.
bool valid_header_name(std::string_view name);

// A value that cannot split the answer: no CR, LF or NUL.
bool valid_header_value(std::string_view value);

// Header fields the transport owns: the framing and the connection's fate. A handler's value is
// never sent as it stands.
bool is_framing_header(std::string_view name);

// A `content-length` value: decimal digits only, at most 19 of them; nullopt otherwise.
std::optional<std::uint64_t> parse_length(std::string_view text);

// The plain-text answer (status 400, then the connection closes) to an HTTP/1.x request whose
// head cannot be trusted to frame it (RFC 9112): a `host` field missing or given more than once,
// which leaves the target's authority unknown or ambiguous between a proxy and the server, or a
// `transfer-encoding` in HTTP/1.0, which has no such framing, so that the end of the body is
// unknown and whatever follows cannot be read as a request.
inline constexpr std::string_view kBadFraming = "Bad request";

// The plain-text answer (status 503 with Retry-After, then the connection closes) to a request
// whose reading ran out of memory.
inline constexpr std::string_view kOutOfMemory = "Out of memory: please try again in a moment";

// Whether an HTTP/1.x head (`version` 10 or 11) is framed so that it can be answered: exactly one
// `host` field, and no `transfer-encoding` in HTTP/1.0.
bool is_trustworthy_head(int version, const Headers& headers);

}  // namespace mendavor::http::detail
