// Loading, creating and moving the integrations master key.
#include "secrets/master_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/log.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "storage/pool.h"

namespace mendavor::secrets {
namespace {

namespace fs = std::filesystem;

// Finds the master key at start-up, or creates it, and settles where it is kept.
// `load_or_create_master_key` reads the old settings row first, then tries the environment
// variable, the key file and finally a new file filled from the row or from random bytes. Text
// from each of these sources passes through `decode_master_key`, which trims it here. New files go
// through `place_key_file`, which reports a file that is already there so that the caller reads
// that one. The settings row is deleted only once the same key is known to be held elsewhere.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// A file descriptor closed on every path.
class Fd {
 public:
  // Takes ownership of the descriptor. A failed open's -1 is accepted, so callers wrap `open()`
  // directly and then ask `valid()`.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and the second close could hit a descriptor opened
  // in the meantime.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Syncs the directory so that a new file name in it survives a crash; syncing the file alone does
// not cover its name. An empty path means the current directory. Errors are ignored: the key file
// itself is already written.
void sync_folder(const fs::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

void wipe(std::string& text) {
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
}

// 32 bytes give 44 base64 characters; with the line feed the file is 45 bytes long.
std::string key_text(const MasterKey& key) {
  return crypto::base64_encode(key) + "\n";
}

// `write` may accept less than it was given: if 20 of 45 bytes go out, the next round sends the 25
// from offset 20. An interrupted call is repeated.
Result<void> write_all(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(DomainError::internal(errno_text(errno)));
    written += static_cast<std::size_t>(n);
  }
  // Success is reported only after the sync, so `place_key_file` never links a name to content
  // that has not been flushed.
  if (::fsync(fd) != 0) return fail(DomainError::internal(errno_text(errno)));
  return {};
}

DomainError file_error(std::string_view what, const fs::path& path, std::string_view reason) {
  return DomainError::internal(fmt::format("cannot {} the master-key file {}: {}", what, path.string(), reason));
}

Result<MasterKey> read_key_file(const fs::path& path) {
  // A symbolic link is followed: the key may live on a secrets mount.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(file_error("read", path, errno_text(errno)));
  struct stat info {};
  // The check uses the open descriptor rather than the path, so the file examined is the file
  // read. A directory can be opened read-only too and is turned away here.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(DomainError::internal(fmt::format("master-key file {} is not a regular file", path.string())));
  }
  // 077 masks the group and other permission bits: 0644 leaves 044 and gets tightened, 0600 leaves
  // 0.
  if ((info.st_mode & 077) != 0) {
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0) {
      log::warn("Integrations master key file {} was open to other users; its mode is set to 0600", path.string());
    } else {
      // A read-only secrets mount: the operator chose the mode. Say so, but do not refuse to start.
      log::warn("Integrations master key file {} is open to other users and its mode cannot be changed: {}",
                path.string(), errno_text(errno));
    }
  }
  std::string text;
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(file_error("read", path, errno_text(errno)));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each append of up to 256 bytes, so at most 4352 bytes are gathered.
    if (text.size() > 4096) break;  // a key file is 45 bytes; anything this long is not one
  }
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer));
  // The result is examined only after the wipe, so the text is cleared whether or not it decoded.
  auto key = decode_master_key(text);
  wipe(text);
  if (!key) {
    return fail(DomainError::internal(fmt::format("master-key file {}: {}", path.string(), key.error().message())));
  }
  return *key;
}

// `AlreadyThere` is an outcome, not an error: the caller must drop its own key and read the file.
enum class Placed { Written, AlreadyThere };

// The fallback for file systems without hard links: still exclusive, but a crash mid-write can
// leave a short file, which the next start reports instead of replacing.
Result<Placed> write_in_place(const fs::path& path, const MasterKey& key) {
  // O_CREAT with O_EXCL makes the existence check and the creation one step, so of two processes
  // only one gets the descriptor.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  if (!fd.valid()) {
    if (errno == EEXIST) return Placed::AlreadyThere;
    return fail(file_error("create", path, errno_text(errno)));
  }
  std::string text = key_text(key);
  auto written = write_all(fd.get(), text);
  wipe(text);
  if (!written) return fail(file_error("write", path, written.error().message()));
  sync_folder(path.parent_path());
  return Placed::Written;
}

// Writes the key file so that it appears whole or not at all, and never replaces an existing one.
Result<Placed> place_key_file(const fs::path& path, const MasterKey& key) {
  auto suffix = TRY(crypto::new_uuid_v4_simple());
  // The temporary file sits in the target's folder because a hard link cannot cross file systems.
  // For "mendavor.db.masterkey" the name is ".mendavor.db.masterkey.tmp-" and the suffix.
  fs::path temporary = path.parent_path() / fmt::format(".{}.tmp-{}", path.filename().string(), suffix);
  {
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (!fd.valid()) return fail(file_error("create", path, errno_text(errno)));
    std::string text = key_text(key);
    auto written = write_all(fd.get(), text);
    wipe(text);
    if (!written) {
      ::unlink(temporary.c_str());
      return fail(file_error("write", path, written.error().message()));
    }
  }

  // link() fails with EEXIST instead of replacing: the first process to get here wins.
  int rc = ::link(temporary.c_str(), path.c_str());
  // Saved at once, since the `unlink` below may overwrite `errno`.
  int error = errno;
  ::unlink(temporary.c_str());
  // These codes are taken to mean that hard links are not available here. The temporary file is
  // already gone, so the fallback writes the key afresh.
  if (rc != 0 && (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS)) {
    return write_in_place(path, key);
  }
  if (rc != 0) {
    if (error == EEXIST) return Placed::AlreadyThere;
    return fail(file_error("create", path, errno_text(error)));
  }
  sync_folder(path.parent_path());
  return Placed::Written;
}

Result<void> delete_settings_row(storage::Pool& pool) {
  auto deleted = pool.execute("DELETE FROM settings WHERE company_id = 'default' AND key = ?1", {kMasterKeySetting});
  if (!deleted) return fail(deleted.error());
  return {};
}

// A settings row beside the key in use: the same key is removed from the database, another key
// stops the start.
Result<void> settle_settings_row(storage::Pool& pool, const std::optional<MasterKey>& row, const MasterKey& key,
                                 std::string_view source) {
  if (!row) return {};
  // Neither key is dropped on a mismatch, because values may have been sealed under either.
  if (*row != key) {
    return fail(DomainError::internal(fmt::format(
        "integrations_master_key in the settings table differs from the key in use ({}); remove one of them", source)));
  }
  // Reached only when both keys are equal, so deleting the row loses nothing.
  TRY(delete_settings_row(pool));
  log::info("Integrations master key: removed the copy in the settings table (the key is kept in {})", source);
  return {};
}

}  // namespace

fs::path master_key_path(const fs::path& database_path) {
  fs::path path = database_path;
  // `+=` extends the file name itself; `/=` would add a component below the database file.
  path += ".masterkey";
  return path;
}

Result<MasterKey> decode_master_key(std::string_view text) {
  auto bytes = crypto::base64_decode(trim(text));
  if (!bytes) return fail(DomainError::internal("base64 decode: " + bytes.error().text()));
  if (bytes->size() != kMasterKeySize) {
    std::size_t length = bytes->size();
    // Bytes of the wrong length may still be part of a real key, so they are wiped as well.
    crypto::secure_wipe(*bytes);
    return fail(
        DomainError::internal(fmt::format("master-key has wrong length {} (expected {})", length, kMasterKeySize)));
  }
  MasterKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  crypto::secure_wipe(*bytes);
  return key;
}

Result<std::optional<MasterKey>> read_master_key(storage::Pool& pool) {
  auto row =
      pool.fetch_optional("SELECT value FROM settings WHERE company_id = 'default' AND key = ?1", {kMasterKeySetting});
  if (!row) return fail(row.error());
  if (!*row) return std::optional<MasterKey>{};
  // A row without a usable value is decoded as empty text and fails, rather than passing for a
  // missing row and leading to a new key.
  auto key = TRY(decode_master_key((*row)->lenient_text("value").value_or("")));
  return std::optional<MasterKey>{key};
}

Result<MasterKey> load_or_create_master_key(storage::Pool& pool, const fs::path& database_path) {
  // Read before anything else because each branch below needs it. An undecodable row therefore
  // stops the start even when the variable is set.
  auto row = TRY(read_master_key(pool));

  // A variable set to the empty text counts as unset. `data()` can go to `getenv` because the
  // constant is made from a literal and so ends in a NUL.
  if (const char* environment = std::getenv(kMasterKeyEnvironment.data()); environment && *environment) {
    auto key = decode_master_key(environment);
    if (!key) return fail(DomainError::internal(fmt::format("{}: {}", kMasterKeyEnvironment, key.error().message())));
    TRY(settle_settings_row(pool, row, *key, kMasterKeyEnvironment));
    return *key;
  }

  const fs::path path = master_key_path(database_path);
  std::error_code ec;
  // `symlink_status` does not follow links, so a dangling link counts as present: reading it then
  // fails, and no new key is made.
  if (fs::exists(fs::symlink_status(path, ec))) {
    auto key = TRY(read_key_file(path));
    TRY(settle_settings_row(pool, row, key, path.string()));
    return key;
  }

  MasterKey key{};
  if (row) {
    key = *row;
  } else {
    TRY(crypto::random_bytes(key));
  }
  // The file is placed before the row is deleted. A crash in between leaves the same key in both,
  // and the next start removes the row.
  auto placed = TRY(place_key_file(path, key));
  if (placed == Placed::AlreadyThere) {
    // Another process placed its key between our look and our link: use that one.
    key = TRY(read_key_file(path));
    // The winner may have moved this same row, in which case the keys agree; a different key stops
    // the start.
    TRY(settle_settings_row(pool, row, key, path.string()));
    return key;
  }
  if (row) {
    TRY(delete_settings_row(pool));
    log::info("Integrations master key moved from the settings table to {}; keep a copy of this file", path.string());
  } else {
    log::info(
        "Integrations master key created in {}; keep a copy of this file, stored secrets cannot be read "
        "without it",
        path.string());
  }
  return key;
}

}  // namespace mendavor::secrets
