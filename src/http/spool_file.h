// SpoolFile: a download too large to hold, written into an unnamed temporary file and then sent
// from there. The file has no name from the start (or loses it at once), so nothing is left
// behind by a crash or a dropped connection; it goes when the last handle closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "http/response.h"

namespace mendavor::http {

class SpoolFile {
 public:
  // A new empty file in the system's temporary folder. Failure: Internal with the reason.
  static Result<SpoolFile> create();

  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&& other) noexcept;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();

  // Appends `bytes`. Failure: Internal (a full disk: Internal naming it).
  Result<void> write(std::string_view bytes);
  std::uint64_t size() const { return size_; }

  // The whole file as a response body, from its first byte; the file goes with the stream.
  // Failure: Internal when the file cannot be read from its start.
  Result<std::unique_ptr<BodyStream>> into_stream() &&;

 private:
  SpoolFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace mendavor::http
