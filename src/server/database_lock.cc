// The lock file beside the database.
#include "server/database_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

namespace mendavor::server {
namespace {

namespace fs = std::filesystem;

// The process id a holder wrote into the lock file, or "" when there is none.
std::string holder_of(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

void write_holder(int fd) {
  std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
}

}  // namespace

fs::path DatabaseLock::lock_path(const fs::path& database_file) {
  return fs::path(database_file.string() + ".lock");
}

Result<DatabaseLock> DatabaseLock::take(const fs::path& database_file) {
  const fs::path path = lock_path(database_file);
  // O_CLOEXEC: a process the server starts (the restart helper, a PDF reader) must not hold it on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(DomainError::storage(fmt::format("{}: {}", path.string(), std::strerror(errno))));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int reason = errno;
    std::string holder = holder_of(fd);
    ::close(fd);
    if (reason != EWOULDBLOCK) {
      return fail(DomainError::storage(fmt::format("{}: {}", path.string(), std::strerror(reason))));
    }
    std::string by = holder.empty() ? std::string() : fmt::format(" (process {})", holder);
    return fail(DomainError::conflict(
        "error.server.database_in_use",
        fmt::format("another server{} already runs on this database: {} is locked", by, path.string())));
  }
  write_holder(fd);
  return DatabaseLock(fd);
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mendavor::server
