// The program's logging: structured lines with a level and a target, to the console and (once
// start-up opens it) a log file. The level filter comes from MENDAVOR_LOG in the directive form
// "info" or "mendavor=debug,warn" (a bare level is the default; "target=level" sets a target and
// everything under it, "target::..."). An unparsable value counts as absent (default "info").
//
// Thread-safe. spdlog stays inside log.cc; this header costs only fmt.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace mendavor::log {

enum class Level { trace, debug, info, warn, error, off };

inline constexpr std::string_view kDefaultTarget = "mendavor";

// Sets up the console sink and the filter from `filter` (the MENDAVOR_LOG value; empty = absent).
// Safe to call more than once; the last filter wins.
void init(std::string_view filter);

// Starts appending to `path` as well. False (and nothing changed) when it cannot be opened.
bool open_file(const std::filesystem::path& path);

// Replaces the filter (tests).
void set_filter(std::string_view filter);

// Also hands every written line to `observer` (tests that check log lines); empty removes it.
using Observer = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_observer(Observer observer);

bool enabled(Level level, std::string_view target = kDefaultTarget);
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void at(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(level, target)) write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void trace(fmt::format_string<Args...> format, Args&&... args) {
  at(Level::trace, kDefaultTarget, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(fmt::format_string<Args...> format, Args&&... args) {
  at(Level::debug, kDefaultTarget, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
  at(Level::info, kDefaultTarget, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(fmt::format_string<Args...> format, Args&&... args) {
  at(Level::warn, kDefaultTarget, format, std::forward<Args>(args)...);
}
template <class... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
  at(Level::error, kDefaultTarget, format, std::forward<Args>(args)...);
}

}  // namespace mendavor::log
