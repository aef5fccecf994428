// Rewriting config.env: read, edit the lines of one key, and replace the file by rename.
#include "settings/config_env_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "core/validation.h"

namespace mendavor::settings {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<std::string>;

// Held for a whole read-edit-replace, so a second rewrite starts from the first one's result.
std::mutex config_env_mutex;

// The six ASCII white-space characters, independent of the locale. CR and LF count too, so
// trim_end strips whole blank lines at the end of a text.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim_start(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Yields views into `text`. A break ends a line and does not open another: "a\r\n\nb\n" gives "a",
// "" and "b", and an empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Only a CR directly before an LF belongs to the break; a CR at the end of an unterminated
    // last line stays part of that line.
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
  }
  return lines;
}

// With "A=1\nB=2\n", key B and value 3 the result is "A=1\r\nB=3"; with key C and value 4,
// "A=1\nB=2\r\nC=4\r\n". The appending branch leaves the older line breaks as they were, while the
// replacing branch rewrites them all.
std::string edited(std::string_view text, std::string_view key, std::string_view value) {
  // The "=" is part of the match, so the key "port" does not touch a line "port2=1", nor one
  // written "port =1".
  const std::string prefix = fmt::format("{}=", key);
  const std::string line = fmt::format("{}={}", key, value);
  auto lines = split_lines(text);
  bool found = false;
  // A first pass over all lines decides between replacing and appending, as nothing may be
  // appended once a match exists.
  for (std::string_view existing : lines) found = found || trim_start(existing).starts_with(prefix);
  if (!found) return fmt::format("{}\r\n{}\r\n", trim_end(text), line);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    // Every matching line is replaced, so a key listed twice ends up with the same value in both
    // places; the old indentation goes.
    out += trim_start(lines[i]).starts_with(prefix) ? std::string_view(line) : lines[i];
  }
  return out;
}

// Reads errno, so call it directly after the failing call, before any cleanup can overwrite the
// value.
std::string errno_text(std::string_view what, const fs::path& path) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

// Writes `content` to a fresh file beside `target` with `mode`, then renames it over `target`.
std::expected<void, std::string> replace_file(const fs::path& target, const std::string& content, mode_t mode) {
  // The same folder means the same file system, which rename needs to swap the file in one step.
  // mkstemp writes the real name over the X's, so `temp` must be a modifiable string.
  std::string temp = (target.parent_path() / ".config.env.XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Failure(errno_text("cannot create", temp));
  // Takes the finished message, because close and unlink may change errno.
  auto give_up = [&](std::string why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Failure(std::move(why));
  };
  // mkstemp creates the file readable and writable by its owner only; fchmod sets the wanted bits
  // exactly, unaffected by the umask.
  if (::fchmod(fd, mode) != 0) return give_up(errno_text("cannot set the mode of", temp));
  // write may accept fewer bytes than asked, so each round goes on from `written`; an interrupted
  // call is retried from the same position.
  for (std::size_t written = 0; written < content.size();) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up(errno_text("cannot write", temp));
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the name does not come to stand for content that has not
  // reached the disk.
  if (::fsync(fd) != 0) return give_up(errno_text("cannot flush", temp));
  // The descriptor must not be closed a second time after a failed close, so this path only
  // unlinks instead of using give_up.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Failure(errno_text("cannot close", temp));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string why = errno_text("cannot replace", target);
    ::unlink(temp.c_str());
    return Failure(std::move(why));
  }
  return {};
}

}  // namespace

std::expected<fs::path, std::string> running_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Failure(ec.message());
  return exe;
}

std::expected<void, std::string> sync_to_config_env(std::string_view key, std::string_view value) {
  auto exe = running_executable();
  if (!exe) return Failure(std::move(exe).error());
  if (!exe->has_parent_path()) return Failure("exe parent");
  return rewrite_config_env(exe->parent_path() / "config.env", key, value);
}

std::expected<void, std::string> rewrite_config_env(const fs::path& file, std::string_view key,
                                                    std::string_view value) {
  std::lock_guard lock(config_env_mutex);
  struct stat info {};
  // Tested before the value is, so a missing file means success even for a value with a line
  // break.
  if (::stat(file.c_str(), &info) != 0) return {};  // no file: the launcher does without one
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return Failure("the value holds a line break, which would start another line of the file");
  }
  std::error_code ec;
  // Renaming over a symbolic link would replace the link itself, so the file it points to becomes
  // the target.
  fs::path target = fs::is_symlink(file, ec) ? fs::canonical(file, ec) : file;
  if (ec) return Failure(fmt::format("cannot follow {}: {}", file.string(), ec.message()));

  std::ifstream in(target, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  // A file that cannot be opened leaves the fail bit set on `in`; an empty one does not, and is
  // edited as an empty text.
  if (!in.good() && !in.eof()) return Failure(fmt::format("cannot read {}", target.string()));
  std::string text = read.str();
  if (!is_valid_utf8(text)) return Failure(fmt::format("{} is not UTF-8 text", target.string()));
  // stat followed the link, so these are the target's own bits; the mask drops the file type, for
  // example 0100644 becomes 0644.
  return replace_file(target, edited(text, key, value), info.st_mode & 07777);
}

}  // namespace mendavor::settings
