// FileService: answers GET and HEAD from the files of one folder (the front end, /docs-raw).
//
//   - a folder serves its `index.html`; a folder path without a trailing "/" is first
//     redirected (301) to the path with it;
//   - a missing file (or a folder without `index.html`) is 404 with an empty body;
//   - other methods are 405 with `allow: GET, HEAD`;
//   - nothing outside the folder is served: the path is percent-decoded and then split, so an
//     encoded "." or "/" cannot sneak past, any ".." segment is refused, and the resolved file
//     (symbolic links followed) must still lie inside the folder;
//   - only regular files are opened, so a FIFO or device in the folder cannot block a thread;
//   - `last-modified` is sent and `if-modified-since` answered with 304;
//   - files are read in pieces of 64 KiB while the answer is written.
// No compression and no cache headers here: those are layers (compression.h, front_end.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "http/response.h"

namespace mendavor::http {

class FileService {
 public:
  // `root` need not exist (its files then answer 404); it is resolved again per request, so a
  // folder created later is served. Relative roots are taken from the working directory.
  explicit FileService(std::filesystem::path root);

  // Answers `request` for `path`, the raw (percent-encoded) part of the request path below the
  // mount point, beginning with "/" or empty for the mount point itself. Redirects are built
  // from the whole request path. Thread-safe (no state beyond the root).
  Response serve(const Request& request, std::string_view path) const;

 private:
  std::filesystem::path root_;
};

// A handler serving request.path from `root`.
Handler make_file_service(std::filesystem::path root);

// A stream over the open file `fd` (taken over and closed by the stream) of `size` bytes,
// read in pieces of 64 KiB. A file that ends early makes the stream fail.
std::unique_ptr<BodyStream> make_file_stream(int fd, std::uint64_t size);

// The content type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view file_name);

}  // namespace mendavor::http
