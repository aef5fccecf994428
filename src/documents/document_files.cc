// Writing, reading and removing the file of a document, with POSIX calls so that every failure
// carries the system's own error text.
#include "documents/document_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace mendavor::documents {
namespace {

// Keeps each document as one file: writes it, reads it back, removes it, and works out which paths
// belong to a company. A failed write, sync or close unlinks the file just created, so a path is
// returned only for a complete one. The last two functions work as a pair: the first yields a
// company's folder in canonical form, and the second needs exactly that form as its base to judge
// a stored path. No state is held between calls.
std::string system_error_text(int error) {
  return std::system_category().message(error);
}

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; the errno of a failing close, else 0.
  int close() {
    int result = ::close(fd_);
    // The number is given up even when the close failed; otherwise the destructor would close it
    // again, and another thread may have been given the same number by then.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes all of `bytes` and syncs; the errno of the first failure, else 0.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take fewer bytes than offered: of 10 bytes with 4 taken, the next round offers
    // the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

Result<std::string> write_document_file(std::string_view root, std::string_view company_folder,
                                        std::string_view file_name, std::string_view bytes) {
  if (root.find('\0') != std::string_view::npos) {
    return fail(DomainError::storage("Cannot create storage dir: " + system_error_text(EINVAL)));
  }
  std::filesystem::path folder = std::filesystem::path(root) / company_folder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is no error: create_directories then returns false but leaves `ec` clear,
  // so `ec` is tested and not the result.
  if (ec) return fail(DomainError::storage("Cannot create storage dir: " + ec.message()));

  const std::string path = (folder / file_name).string();
  // A fresh name: an existing file or link of that name is never written through.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
  // This return must stay ahead of the unlink below: when O_EXCL refuses a name already in use,
  // the file there is not ours to remove.
  if (file.get() < 0) return fail(DomainError::storage("Failed to write file: " + system_error_text(errno)));
  int error = write_all(file.get(), bytes);
  // The close runs in either case, but its errno counts only if writing and syncing succeeded, so
  // the first failure is reported.
  if (int closed = file.close(); error == 0) error = closed;
  if (error != 0) {
    ::unlink(path.c_str());
    return fail(DomainError::storage("Failed to write file: " + system_error_text(error)));
  }
  return path;
}

Result<std::string> read_document_file(const std::string& path) {
  auto failed = [](int error) {
    return fail(DomainError::storage("Failed to read document file: " + system_error_text(error)));
  };
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return failed(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failed(errno);
  if (!S_ISREG(info.st_mode)) return failed(EINVAL);
  std::string content;
  // The size is only a hint for the allocation; the loop reads until end of file, even if the
  // length has changed since.
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::optional<std::string> remove_document_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::nullopt;
  return system_error_text(errno);
}

std::optional<std::string> canonical_company_folder(std::string_view root, std::string_view company_folder) {
  if (root.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  auto folder = std::filesystem::canonical(std::filesystem::path(root) / company_folder, ec);
  if (ec) return std::nullopt;
  return folder.string();
}

std::optional<std::string> path_inside_folder(const std::string& folder, std::string_view stored) {
  if (stored.empty() || stored.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  auto file = std::filesystem::canonical(std::filesystem::path(stored), ec);
  if (ec) return std::nullopt;
  const std::filesystem::path base(folder);
  // Compares whole path components, not text. With base /d/c1, the file /d/c1/a.pdf uses up the
  // base and leaves a.pdf, so it passes; /d/c10/a.pdf differs at c10, and /d/c1 itself leaves
  // nothing, so both give nullopt.
  auto [base_end, file_at] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  if (base_end != base.end() || file_at == file.end()) return std::nullopt;
  return file.string();
}

}  // namespace mendavor::documents
