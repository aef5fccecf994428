// Loading config.env into the environment.
#include "server/config_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/validation.h"

namespace mendavor::server {
std::optional<std::filesystem::path> executable_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

void apply_config_env(std::string_view text) {
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    line = trim_white_space(line);  // also drops the carriage return of a CRLF line
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(trim_white_space(line.substr(0, eq)));
    std::string value(trim_white_space(line.substr(eq + 1)));
    // A name the environment cannot hold (empty, or with a NUL) is passed over.
    if (name.empty() || name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) continue;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

std::optional<std::filesystem::path> load_config_env(const std::optional<std::filesystem::path>& executable_folder,
                                                     const std::filesystem::path& working_directory) {
  std::vector<std::filesystem::path> candidates;
  if (executable_folder) candidates.push_back(*executable_folder / "config.env");
  candidates.push_back(working_directory / "config.env");
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) continue;
    // The first file that exists is the only one used, even when it cannot be read.
    std::ifstream in(candidate, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    if (!is_valid_utf8(text)) return std::nullopt;
    apply_config_env(text);
    return candidate;
  }
  return std::nullopt;
}

}  // namespace mendavor::server
