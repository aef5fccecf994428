// The OCR service's own logging front: every file logs through these calls, only log.cc sees spdlog.
// Lines go to standard output with a UTC RFC 3339 time stamp (microseconds) and the level.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace pirvo {

enum class LogLevel { trace, debug, info, warn, error, off };

// Log targets of the program; filters match them by prefix.
inline constexpr std::string_view kTargetMain = "pirvo_server";
inline constexpr std::string_view kTargetService = "pirvo_server::service";
inline constexpr std::string_view kTargetServer = "pirvo_server::server";
inline constexpr std::string_view kTargetHttp = "pirvo_http";  // the request-tracing layer

// The filter variable: a comma-separated list of directives, each a level ("debug") for every
// target or "target=level" for the targets that begin with `target` (the longest match wins).
inline constexpr std::string_view kLogFilterVariable = "PIRVO_LOG";

// Parses a filter text; false when any directive is not understood (the caller keeps the default).
struct LogFilter;
bool parse_log_filter(std::string_view text, LogFilter& out);

// Sets up the global logger from PIRVO_LOG and NO_COLOR. Call once, first thing in main().
void init_logging();

bool log_enabled(std::string_view target, LogLevel level);
void log_write(std::string_view target, LogLevel level, std::string_view message);

template <typename... Args>
void log_at(std::string_view target, LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  if (!log_enabled(target, level)) return;
  log_write(target, level, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace pirvo
