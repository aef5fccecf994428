// The upload of an audit file (POST /api/v1/xaf/import and /peek): every multipart part joined
// into one buffer, under the routes' own body limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/server.h"

namespace mendavor::api::xaf_routes {

// An audit file of up to 256 MiB with its framing. A larger body reaches the handler cut short
// (Request::body_over_limit) and read_upload answers it.
inline constexpr std::uint64_t kMaxUploadBytes = 256ull * 1024 * 1024;
inline constexpr http::BodyLimit kUploadLimit{kMaxUploadBytes, http::BodyLimit::Exceeded::deliver};

// An uploaded audit file with what the register of imports knows it by.
struct Upload {
  std::string bytes;
  std::string sha256;                    // of `bytes`, hexadecimal
  std::optional<std::string> file_name;  // of the first part that names one
};

// The bodies of every part of the multipart `body`, in order, whatever their names, file names or
// content types, digested as they are read and joined inside `body`, which becomes the upload's
// bytes (no second pass, no copy of the file). Failure: Import "Failed to read upload: {reason}"
// when the body was over the limit (`over_limit`) or the multipart reader fails, "No file
// uploaded" when no part carries a byte. (The reader hands out whole parts, so a part's own
// reading cannot fail apart from it.)
Result<Upload> read_upload(std::string body, bool over_limit, std::string boundary);

}  // namespace mendavor::api::xaf_routes
