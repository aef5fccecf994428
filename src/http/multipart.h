// A reader of `multipart/form-data` bodies (RFC 7578): the parts in the order sent, each with its
// name, file name, content type and bytes. It pulls one part at a time out of the body the
// transport received (already held to the route's body limit), giving views into that body, so a
// large file part is never copied by the reader.
//
//   auto boundary = http::multipart_boundary(request.header("content-type"));
//   if (!boundary) return refuse(http::kMultipartRefusal);
//   auto read = http::for_each_part(request.body, *boundary, [&](const http::MultipartPart& part) {
//     ...
//     return http::PartStep::read_on;                  // or stop: the parts after it are not read
//   });
//   if (!read) ... read.error().error ...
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

// Why the parts of a form could not be read to their end.
struct MultipartFailure {
  std::string error;                     // the reader's text, in English
  bool in_content = false;               // inside a part's content (its end was not found)
  std::optional<std::string> part_name;  // then: that part's `name` (nullopt when it had none)
};

// What a visitor of for_each_part answers after each part.
enum class PartStep { read_on, stop };

// Hands every part of the multipart `body` to `visit`, in order, up to the closing delimiter or
// until `visit` answers stop (the parts after it are then not read, nor checked). The routes'
// differences (which part is the file, what a repeated one does, what is refused when) stay in
// their visitors. Failure: the reader's, when the framing or a part does not read before that.
std::expected<void, MultipartFailure> for_each_part(std::string_view body, std::string boundary,
                                                    const std::function<PartStep(const MultipartPart&)>& visit,
                                                    MultipartLimits limits = {});

// Every part's content of the multipart `body` moved up in place to its start, in order, and the
// rest cut off: a file sent in one part or many then takes no memory beyond the body's own.
// `on_part` sees each part, its views still into the unchanged body, before anything moves.
// Failure: the reader's error text (the body is unchanged then).
std::expected<void, std::string> join_parts_in_place(std::string& body, std::string boundary, MultipartLimits limits,
                                                     const std::function<void(const MultipartPart&)>& on_part);

}  // namespace mendavor::http
