// Collects the log lines written while it lives (level filter opened to debug).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace mendavor::testing {

class LogCapture {
 public:
  LogCapture() {
    log::set_filter("debug");
    log::set_observer([this](log::Level level, std::string_view, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(message)});
    });
  }
  ~LogCapture() {
    log::set_observer({});
    log::set_filter("");
  }

  struct Line {
    log::Level level;
    std::string message;
  };
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // True when a line at `level` contains `text`.
  bool contains(log::Level level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
      if (line.level == level && line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace mendavor::testing
