// Logging set-up: spdlog to standard output, level filter per target from PIRVO_LOG.
#include "log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace pirvo {

// Keeps one process-wide logger and one filter, and decides per target whether a line is written.
// init_logging replaces the built-in filter only when the variable parses as a whole, then
// installs the logger. log_enabled answers from the filter and is false until the logger exists.
// log_write does not consult the filter again, so callers ask log_enabled first, as log_at does.
struct LogFilter {
  LogLevel default_level = LogLevel::info;
  std::vector<std::pair<std::string, LogLevel>> directives;  // target prefix, level
};

namespace {

// Ignores ASCII case, so WARN and Warning both give warn; critical counts as error. Without a
// match, out is left untouched.
bool parse_level(std::string_view text, LogLevel& out) {
  static const std::pair<std::string_view, LogLevel> kLevels[] = {
      {"trace", LogLevel::trace}, {"debug", LogLevel::debug},    {"info", LogLevel::info},
      {"warn", LogLevel::warn},   {"warning", LogLevel::warn},   {"error", LogLevel::error},
      {"err", LogLevel::error},   {"critical", LogLevel::error}, {"off", LogLevel::off}};
  for (const auto& [name, level] : kLevels) {
    if (name.size() != text.size()) continue;
    bool same = true;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != name[i]) same = false;
    }
    if (same) {
      out = level;
      return true;
    }
  }
  return false;
}

LogFilter default_filter() {
  LogFilter filter;
  filter.directives = {{"pirvo", LogLevel::info}, {std::string(kTargetHttp), LogLevel::info}};
  return filter;
}

LogFilter& active_filter() {
  static LogFilter filter = default_filter();
  return filter;
}

// Null until init_logging has run, which is why log_enabled and log_write test it before use.
std::shared_ptr<spdlog::logger>& logger() {
  static std::shared_ptr<spdlog::logger> instance;
  return instance;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::trace: return spdlog::level::trace;
    case LogLevel::debug: return spdlog::level::debug;
    case LogLevel::info: return spdlog::level::info;
    case LogLevel::warn: return spdlog::level::warn;
    case LogLevel::error: return spdlog::level::err;
    case LogLevel::off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

}  // namespace

// Fills a local filter and moves it to out only at the end, so a bad directive in the middle
// leaves out unchanged. "pirvo_http=warn,debug" gives the default level debug and one directive,
// warn for pirvo_http.
bool parse_log_filter(std::string_view text, LogFilter& out) {
  LogFilter filter;
  size_t start = 0;
  bool any = false;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // After the last item start becomes size + 1, which ends the loop. Empty items, as in
    // "info,,", are skipped, but a text with nothing else in it is refused below.
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    LogLevel level;
    if (eq == std::string_view::npos) {
      if (!parse_level(item, level)) return false;
      filter.default_level = level;
    } else {
      std::string_view target = item.substr(0, eq);
      if (target.empty() || !parse_level(item.substr(eq + 1), level)) return false;
      filter.directives.emplace_back(std::string(target), level);
    }
    any = true;
  }
  if (!any) return false;
  out = std::move(filter);
  return true;
}

void init_logging() {
  const char* filter_text = std::getenv(std::string(kLogFilterVariable).c_str());
  LogFilter parsed;
  // The parsed filter is not merged with the built-in directives but takes their place; targets it
  // does not name fall back to its own default level, info unless a bare level was given.
  if (filter_text != nullptr && parse_log_filter(filter_text, parsed)) active_filter() = std::move(parsed);

  const char* no_color = std::getenv("NO_COLOR");
  auto mode = (no_color != nullptr && *no_color != '\0') ? spdlog::color_mode::never : spdlog::color_mode::always;
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
  auto instance = std::make_shared<spdlog::logger>("pirvo", sink);
  instance->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %v", spdlog::pattern_time_type::utc);
  instance->set_level(spdlog::level::trace);  // the per-target filter decides
  // Trace is the lowest level, so each message is flushed as it is written.
  instance->flush_on(spdlog::level::trace);
  logger() = std::move(instance);
}

bool log_enabled(std::string_view target, LogLevel level) {
  if (level == LogLevel::off || !logger()) return false;
  const LogFilter& filter = active_filter();
  LogLevel threshold = filter.default_level;
  size_t best = 0;
  bool matched = false;
  for (const auto& [prefix, directive_level] : filter.directives) {
    // The longest matching prefix wins wherever it stands in the list, and >= lets the later of
    // two equal ones win. With "pirvo_server=warn,pirvo=debug", pirvo_server::service gets warn
    // and pirvo_http gets debug.
    if (target.substr(0, prefix.size()) == prefix && (!matched || prefix.size() >= best)) {
      threshold = directive_level;
      best = prefix.size();
      matched = true;
    }
  }
  // The comparison relies on LogLevel being declared in rising order from trace to off.
  return threshold != LogLevel::off && level >= threshold;
}

// The message goes over as it is: spdlog's formatting overload would build fmt's whole formatting
// machinery into this file, for a "{}".
void log_write(std::string_view, LogLevel level, std::string_view message) {
  if (auto& instance = logger()) instance->log(to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace pirvo
