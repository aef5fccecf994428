// Listing the backup folder and confining client-sent names to it.
#include "backup/backup_catalog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "backup/backup_files.h"
#include "core/clock.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

// Lists the backup folder, turns names sent by clients into paths and reads files whole. Two name
// rules stand side by side: the strict one demands the backup name pattern and an existing file,
// the download's rule only refuses certain characters and leaves a missing file to the read. Both
// check the name before joining it to the folder. The listing leaves out entries it cannot read,
// and a time before 1970 becomes an empty text.
std::string modified_text(const fs::file_time_type& time) {
  auto system = std::chrono::file_clock::to_sys(time);
  if (system.time_since_epoch().count() < 0) return "";
  return clock::to_rfc3339_seconds(std::chrono::time_point_cast<std::chrono::nanoseconds>(system));
}

}  // namespace

Result<std::vector<BackupListItem>> list_backup_files(const fs::path& folder) {
  std::vector<BackupListItem> items;
  std::error_code ec;
  if (!fs::exists(folder, ec) || ec) return items;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(DomainError::storage("read_dir failed: " + ec.message()));
  // increment reports through ec where ++ would throw. It also clears ec on success, so an entry
  // skipped for its own error does not end the loop.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (!is_backup_file_name(path) || !it->is_regular_file(ec) || ec) continue;
    auto size = it->file_size(ec);
    if (ec) continue;
    auto time = it->last_write_time(ec);
    if (ec) continue;
    items.push_back({path.filename().string(), path.string(), size, modified_text(time)});
  }
  // Sorts on the name and not on the modified time, so a file touched later keeps its place.
  std::ranges::sort(items, [](const auto& a, const auto& b) { return a.filename > b.filename; });
  return items;
}

bool is_acceptable_backup_name(std::string_view name) {
  // ".." is refused anywhere in the name, so "mendavor_a..db" fails too.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  // The prefix alone is 9 bytes, so "mendavor_.db" passes. Case counts: "mendavor_a.DB" does not.
  return name.size() >= 9 && name.starts_with("mendavor_") && (name.ends_with(".db") || name.ends_with(".db.enc"));
}

Result<fs::path> resolve_backup_file(const fs::path& folder, std::string_view name) {
  if (!is_acceptable_backup_name(name)) return fail(DomainError::validation("error.backup.invalid_filename"));
  fs::path path = folder / std::string(name);
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return fail(DomainError::not_found("Backup", std::string(name)));
  return path;
}

Result<fs::path> download_file_path(const fs::path& folder, std::string_view name) {
  // An empty name passes and yields the folder itself, which read_whole_file then refuses as a
  // directory.
  for (std::string_view refused : {"/", "\\", "..", ":"}) {
    if (name.find(refused) != std::string_view::npos) return fail(DomainError::validation("Ongeldige bestandsnaam"));
  }
  return folder / std::string(name);
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path, std::string_view prefix) {
  std::error_code ec;
  // Tested first because some platforms let a directory be opened as a stream and fail only on
  // reading. A missing file gives false here and is reported by the open below.
  if (fs::is_directory(path, ec)) return fail(DomainError::storage(std::string(prefix) + "Is a directory"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(DomainError::storage(std::string(prefix) + std::strerror(errno)));
  // Takes the raw bytes, with no skipping of whitespace; an empty file gives an empty vector.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(DomainError::storage(std::string(prefix) + "read error"));
  return bytes;
}

}  // namespace mendavor::backup
