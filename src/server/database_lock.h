// One server per database: an exclusive lock on a file beside the database, held while the process
// runs. Two servers on one file would both run the scheduled work (backups, mails twice) and
// interleave their writes without knowing of each other.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace mendavor::server {

class DatabaseLock {
 public:
  // Takes the lock on "{database}.lock" (created when missing, mode 0600; the holder's process id
  // is written into it) without waiting. Failure: Conflict "error.server.database_in_use" whose text
  // names the lock file and the holder's process id when it can be read; Storage when the file
  // cannot be opened.
  static Result<DatabaseLock> take(const std::filesystem::path& database_file);

  DatabaseLock(DatabaseLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DatabaseLock& operator=(DatabaseLock&&) = delete;
  DatabaseLock(const DatabaseLock&) = delete;
  ~DatabaseLock();  // lets go of the lock (the file stays)

  static std::filesystem::path lock_path(const std::filesystem::path& database_file);

 private:
  explicit DatabaseLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace mendavor::server
