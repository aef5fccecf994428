// The ZIP container of a workbook, read from memory, with every unpacked byte counted against the
// caps. Internal to the xlsx room.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xlsx/limits.h"

struct zip;
struct zip_file;

namespace mendavor::xlsx::detail {

class ZipArchive;

// One part opened for reading. REQUIRES: does not outlive its archive.
class PartStream {
 public:
  PartStream(PartStream&& other) noexcept;
  PartStream& operator=(PartStream&&) = delete;
  PartStream(const PartStream&) = delete;
  ~PartStream();

  // Reads up to `size` bytes into `buffer`; 0 at the end of the part. Fails when the part is
  // damaged or when the caps are reached; after a failure the stream stays failed and error()
  // gives the refusal.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // The refusal of the last failed read, if any.
  const std::optional<DomainError>& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  friend class ZipArchive;
  PartStream(ZipArchive& archive, zip_file* file, std::string name);

  ZipArchive* archive_;
  zip_file* file_;
  std::string name_;
  std::uint64_t read_ = 0;
  std::optional<DomainError> error_;
};

class ZipArchive {
 public:
  // Opens `bytes` (copied) as a ZIP archive. Fails with an import error for a file over the size
  // cap, an old or encrypted Excel file, anything that is not a ZIP archive, or too many parts.
  static Result<std::unique_ptr<ZipArchive>> open(std::string_view bytes, const Limits& limits);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Whether a part of that name exists (part names compare without regard to case).
  bool contains(std::string_view name) const;
  // Opens a part. Fails when it is missing, declares a size over the cap, is encrypted or uses
  // an unsupported compression method.
  Result<PartStream> open_part(std::string_view name);

  const Limits& limits() const { return limits_; }

 private:
  friend class PartStream;
  ZipArchive(std::vector<char> bytes, const Limits& limits);
  std::int64_t locate(std::string_view name) const;

  const std::vector<char> bytes_;  // the archive reads straight from this buffer
  const Limits limits_;
  zip* archive_ = nullptr;
  std::uint64_t total_read_ = 0;
};

// "32 MiB", or "1000 bytes" for a size that is no whole number of mebibytes.
std::string describe_size(std::uint64_t bytes);

}  // namespace mendavor::xlsx::detail
