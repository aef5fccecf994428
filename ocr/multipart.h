// A streaming multipart/form-data reader: parts come one after another from a pull source, so a
// body is never held whole and the source's byte limit stops an oversized upload where it passes.
#pragma once

#include "http_types.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pirvo {

// The reader's one description of every failure, whatever the cause.
inline constexpr std::string_view kMultipartError = "Error parsing `multipart/form-data` request";

// The boundary of a "multipart/form-data; boundary=..." content type; nothing when the type is
// another one or the boundary is missing or empty.
std::optional<std::string> boundary_from_content_type(std::string_view content_type);

struct PartInfo {
  std::optional<std::string> name;  // from Content-Disposition
  std::optional<std::string> filename;
  std::string content_type;
};

class MultipartReader {
 public:
  MultipartReader(BodySource& source, std::string boundary);

  // Skips what is left of the current part and returns the next part's headers; nothing after the
  // closing boundary; kMultipartError on a broken body or a source error.
  std::expected<std::optional<PartInfo>, std::string> next_part();

  // Reads the rest of the current part whole; kMultipartError on failure.
  std::expected<std::string, std::string> read_part();

 private:
  std::expected<void, std::string> read_content(std::string* sink);
  std::expected<bool, std::string> need(size_t bytes);  // false at the end of the body
  std::expected<size_t, std::string> fill();
  void compact();

  BodySource& source_;
  const std::string delimiter_;  // "\r\n--" + boundary
  std::string buffer_;
  size_t pos_ = 0;
  bool in_part_ = true;  // the preamble counts as the content of a part before the first
  bool done_ = false;
};

}  // namespace pirvo
