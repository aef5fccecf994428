// Sets the process's time zone (TZ) for one test and puts the previous value back. POSIX rules
// such as "CET-1CEST,M3.5.0,M10.5.0/3" need no tzdata. Not for tests that run threads of their own
// while it is set.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace mendavor::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) previous_ = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace mendavor::testing
