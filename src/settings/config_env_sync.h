// The mirror of a setting in `config.env` beside the running executable, which the launcher
// script of an installation reads (the browser to open). The server itself reads that file only
// at start (server/config_env.h).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mendavor::settings {

// The path of the running executable (/proc/self/exe). Failure: the system's text.
std::expected<std::filesystem::path, std::string> running_executable();

// Writes the line "key=value" into `config.env` in the folder of the running executable; see
// rewrite_config_env. Failure also when the executable's path cannot be learned (the system's
// text) or has no parent folder ("exe parent").
std::expected<void, std::string> sync_to_config_env(std::string_view key, std::string_view value);

// Writes the line "key=value" into the file `file`:
//   - no file: nothing happens (success); the file is never created here;
//   - a value with CR or LF: failure, the file unchanged;
//   - the file is not readable UTF-8: failure, the file unchanged;
//   - lines (split at LF, a CR before the LF dropped) that begin with "key=" after their leading
//     white space are replaced by the new line; all lines are joined with CR LF, no break after
//     the last one;
//   - no such line: the text without its trailing white space, CR LF, the new line, CR LF.
// The new content goes to a temporary file in the same folder that is renamed over the file (a
// symbolic link is followed), so a failing write leaves the old file whole; one process-wide
// mutex keeps two rewrites from interleaving. The file keeps its permission bits. Failure: a text
// naming what failed. Thread-safe.
std::expected<void, std::string> rewrite_config_env(const std::filesystem::path& file, std::string_view key,
                                                    std::string_view value);

}  // namespace mendavor::settings
