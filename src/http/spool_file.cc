// The unnamed temporary file: O_TMPFILE where the file system has it, else a named file unlinked
// as soon as it is made.
#include "http/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "http/file_service.h"

namespace mendavor::http {
namespace {

DomainError spool_error(std::string_view what) {
  return DomainError::internal(fmt::format("the download's temporary file: {}: {}", what, std::strerror(errno)));
}

std::filesystem::path temporary_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

Result<SpoolFile> SpoolFile::create() {
  const std::filesystem::path folder = temporary_folder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = (folder / "mendavor-download-XXXXXX").string();
    fd = ::mkstemp(name.data());
    if (fd < 0) return fail(spool_error("cannot be made"));
    ::unlink(name.c_str());
  }
  return SpoolFile(fd, 0);
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> SpoolFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(spool_error("writing failed"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return {};
}

Result<std::unique_ptr<BodyStream>> SpoolFile::into_stream() && {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(spool_error("cannot be read from its start"));
  int fd = fd_;
  fd_ = -1;
  return make_file_stream(fd, size_);
}

}  // namespace mendavor::http
