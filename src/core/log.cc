// Logging over spdlog, with a target-aware level filter of our own.
#include "core/log.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace mendavor::log {
namespace {

struct Directive {
  std::string target;  // empty = default
  Level level;
};

struct Filter {
  Level fallback = Level::info;
  std::vector<Directive> directives;  // longest target first
  Level most_verbose = Level::info;
};

std::optional<Level> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (lower == "trace") return Level::trace;
  if (lower == "debug") return Level::debug;
  if (lower == "info") return Level::info;
  if (lower == "warn" || lower == "warning") return Level::warn;
  if (lower == "error") return Level::error;
  if (lower == "off") return Level::off;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<Filter> parse_filter(std::string_view text) {
  Filter filter;
  bool any = false;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto part = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(part)) {
        filter.fallback = *level;
      } else {
        // A bare target name enables everything for it.
        filter.directives.push_back({std::string(part), Level::trace});
      }
    } else {
      auto level = parse_level(trim(part.substr(eq + 1)));
      if (!level) return std::nullopt;
      filter.directives.push_back({std::string(trim(part.substr(0, eq))), *level});
    }
    any = true;
  }
  if (!any) return std::nullopt;
  std::stable_sort(filter.directives.begin(), filter.directives.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  filter.most_verbose = filter.fallback;
  for (const auto& d : filter.directives) filter.most_verbose = std::min(filter.most_verbose, d.level);
  return filter;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

struct State {
  std::shared_mutex mutex;
  Filter filter;                           // guarded by mutex
  std::shared_ptr<spdlog::logger> logger;  // guarded by mutex (the logger itself is thread-safe)
  std::atomic<int> most_verbose{static_cast<int>(Level::info)};
  Observer observer;  // guarded by mutex
};

State& state() {
  static State s;
  return s;
}

void configure(spdlog::logger& logger) {
  // UTC time, level, target: message (the target is part of the message text).
  logger.set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %v", spdlog::pattern_time_type::utc);
  logger.set_level(spdlog::level::trace);
  logger.flush_on(spdlog::level::trace);
}

std::shared_ptr<spdlog::logger> make_console_logger() {
  auto logger = std::make_shared<spdlog::logger>("mendavor", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  configure(*logger);
  return logger;
}

std::shared_ptr<spdlog::logger> logger() {
  auto& s = state();
  {
    std::shared_lock lock(s.mutex);
    if (s.logger) return s.logger;
  }
  std::unique_lock lock(s.mutex);
  if (!s.logger) s.logger = make_console_logger();
  return s.logger;
}

}  // namespace

void set_filter(std::string_view text) {
  auto& s = state();
  Filter filter = parse_filter(text).value_or(Filter{});
  std::unique_lock lock(s.mutex);
  s.most_verbose.store(static_cast<int>(filter.most_verbose));
  s.filter = std::move(filter);
}

void init(std::string_view filter) {
  set_filter(filter);
  (void)logger();
}

bool open_file(const std::filesystem::path& path) {
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> sink;
  try {
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), /*truncate=*/false);
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  auto current = logger();
  auto sinks = current->sinks();
  sinks.push_back(std::move(sink));
  // A new logger instead of touching the sink list of one that other threads may be using.
  auto next = std::make_shared<spdlog::logger>("mendavor", sinks.begin(), sinks.end());
  configure(*next);
  auto& s = state();
  std::unique_lock lock(s.mutex);
  s.logger = std::move(next);
  return true;
}

bool enabled(Level level, std::string_view target) {
  auto& s = state();
  if (static_cast<int>(level) < s.most_verbose.load(std::memory_order_relaxed)) return false;
  std::shared_lock lock(s.mutex);
  for (const auto& d : s.filter.directives) {
    if (target.starts_with(d.target) &&
        (target.size() == d.target.size() || target.substr(d.target.size()).starts_with("::"))) {
      return level >= d.level && level != Level::off;
    }
  }
  return level >= s.filter.fallback && level != Level::off;
}

void set_observer(Observer observer) {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  s.observer = std::move(observer);
}

// The line is put together here and handed over as it is: spdlog's formatting overload would build
// fmt's whole formatting machinery into this file, for the one "{}: {}" it needs.
void write(Level level, std::string_view target, std::string_view message) {
  std::string line;
  line.reserve(target.size() + 2 + message.size());
  line.append(target).append(": ").append(message);
  logger()->log(to_spdlog(level), spdlog::string_view_t(line.data(), line.size()));
  auto& s = state();
  std::shared_lock lock(s.mutex);
  if (s.observer) s.observer(level, target, message);
}

}  // namespace mendavor::log
