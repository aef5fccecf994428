// A reader of `multipart/form-data` bodies (RFC 7578): the parts in the order sent, each with its
// name, file name, content type and bytes. It pulls one part at a time out of the body the
// transport received (already held to the route's body limit), giving views into that body, so a
// large file part is never copied by the reader.
//
//   auto boundary = http::multipart_boundary(request.header("content-type"));
//   if (!boundary) return refuse(http::kMultipartRefusal);
//   http::MultipartReader reader(request.body, *boundary);
//   while (auto part = reader.next()) { ... }          // nullopt at the end
//   if (reader.failed()) ... reader.error() ...
//
// The body is untrusted: a part's head is capped, the number of parts is capped, and every
// malformation is an error text of our own. Not thread-safe; one reader per body.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::http {

// The plain-text refusal for a request that is no multipart form (wrong content type, no boundary).
inline constexpr std::string_view kMultipartRefusal = "Error parsing `multipart/form-data` request";

// The boundary of a `multipart/form-data` content type ("multipart/form-data; boundary=xyz", the
// boundary possibly quoted); nullopt for another media type, a missing or empty boundary, or one
// longer than the 70 characters RFC 2046 allows.
std::optional<std::string> multipart_boundary(std::optional<std::string_view> content_type);

struct MultipartPart {
  std::optional<std::string> name;          // `name` of Content-Disposition; nullopt when absent
  std::optional<std::string> filename;      // `filename` of Content-Disposition
  std::optional<std::string> content_type;  // the part's Content-Type; nullopt when absent (text/plain)
  std::string_view body;                    // the part's bytes, a view into the reader's body
};

struct MultipartLimits {
  std::size_t max_parts = 100;
  std::size_t max_head_bytes = 16 * 1024;  // the header block of one part
};

class MultipartReader {
 public:
  // `body` must outlive the reader and the parts it returns.
  MultipartReader(std::string_view body, std::string boundary, MultipartLimits limits = {});

  // The next part, or nullopt at the closing delimiter or on an error (then failed() is true).
  std::optional<MultipartPart> next();

  bool failed() const { return !error_.empty(); }
  // What went wrong, in English; empty while nothing has.
  const std::string& error() const { return error_; }
  // Whether the error arose inside a part's content (its end was not found), rather than at a
  // boundary or in a part's headers.
  bool failed_in_content() const { return failed_in_content_; }
  // Then: the `name` of the part whose content broke off (nullopt when it had none).
  const std::optional<std::string>& failed_part_name() const { return failed_part_name_; }

 private:
  std::optional<MultipartPart> fail(std::string text);

  std::string_view body_;
  std::string delimiter_;  // "--" + boundary
  MultipartLimits limits_;
  std::size_t pos_ = 0;
  std::size_t parts_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool failed_in_content_ = false;
  std::optional<std::string> failed_part_name_;
  std::string error_;
};

// Every part's content of the multipart `body` moved up in place to its start, in order, and the
// rest cut off: a file sent in one part or many then takes no memory beyond the body's own.
// `on_part` sees each part, its views still into the unchanged body, before anything moves.
// Failure: the reader's error text (the body is unchanged then).
std::expected<void, std::string> join_parts_in_place(std::string& body, std::string boundary, MultipartLimits limits,
                                                     const std::function<void(const MultipartPart&)>& on_part);

}  // namespace mendavor::http
