// config.env: NAME=value lines loaded into the process environment at start.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mendavor::server {

// The folder of the running executable, when it can be determined.
std::optional<std::filesystem::path> executable_folder();

// Loads the first config.env that exists: beside the executable, then in the working directory.
// Blank lines and lines starting with '#' are skipped, lines without '=' ignored; the name and
// value (split at the first '=') are trimmed and replace any value already set. No quotes,
// escapes or expansion. An unreadable or non-UTF-8 file loads nothing. Returns the file used.
// REQUIRES: no other thread reads the environment yet.
std::optional<std::filesystem::path> load_config_env(const std::optional<std::filesystem::path>& executable_folder,
                                                     const std::filesystem::path& working_directory);

// Applies the lines of one config.env text (as above).
void apply_config_env(std::string_view text);

}  // namespace mendavor::server
