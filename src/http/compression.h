// Response compression: gzip, deflate, brotli or zstd, as the request's `accept-encoding`
// allows, streamed piece by piece (the compressed length is not known in advance, so such a
// response goes out chunked).
//
// Left alone: answers to HEAD, answers that already carry `content-encoding`, answers without
// a body (1xx, 204, 304), bodies known to be shorter than 32 bytes, and the content types
// "application/grpc", "image/..." (but "image/svg+xml" is compressed) and "text/event-stream".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/headers.h"
#include "http/request.h"
#include "http/response.h"

namespace mendavor::http {

enum class ContentCoding { identity, gzip, deflate, brotli, zstd };

// The token of `coding` in `content-encoding` ("gzip", "deflate", "br", "zstd"; "identity").
std::string_view coding_token(ContentCoding coding);

// The coding to use for a client with these request headers: the acceptable coding with the
// highest q-value (an explicit entry, else the "*" entry), ties going to br, zstd, gzip and
// deflate in that order; identity when none is acceptable (no header, q=0, unknown tokens).
ContentCoding choose_coding(const Headers& request_headers);

// Compresses `response` in place when it qualifies (see above): the body becomes a stream,
// `content-encoding` is set, `content-length` and `accept-ranges` are dropped, and
// `vary: accept-encoding` is added to every qualifying response (also when the client
// accepted no coding), so that caches keep the variants apart.
void compress_response(const Request& request, Response& response);

// `inner` followed by compress_response.
Handler with_compression(Handler inner);

// A stream producing `inner` compressed with `coding` (not identity), at each coding's
// default level for on-the-fly use: zlib 6, zstd 3, brotli quality 4 (brotli's own default,
// 11, is meant for compressing ahead of time and is far too slow per request).
std::unique_ptr<BodyStream> make_compressing_stream(ContentCoding coding, std::unique_ptr<BodyStream> inner);

// A stream over bytes in memory, in one piece.
std::unique_ptr<BodyStream> make_string_stream(std::string bytes);

}  // namespace mendavor::http
