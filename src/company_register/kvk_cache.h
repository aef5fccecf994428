// The register's answers kept per number for a day, so that asking again for a company just
// looked up costs the (paid) register nothing. Only answers the register gave are kept, never its
// refusals. Bounded: the oldest answer goes when the cache is full. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"
#include "json/value.h"

namespace mendavor::company_register {

inline constexpr std::chrono::hours kKvkAnswerLifetime{24};
inline constexpr std::size_t kMaxKvkAnswers = 10000;

class KvkAnswerCache {
 public:
  explicit KvkAnswerCache(std::size_t capacity = kMaxKvkAnswers) : capacity_(capacity) {}

  // The answer kept for `number` at the register `url`, when it is younger than a day at `now`.
  std::optional<json::Value> find(std::string_view url, std::string_view number, clock::TimePoint now);
  // Keeps `answer` from `now` on, in place of an older one for the same number.
  void keep(std::string_view url, std::string_view number, json::Value answer, clock::TimePoint now);

  std::size_t size() const;

 private:
  struct Entry {
    json::Value answer;
    clock::TimePoint kept_at;
  };
  static std::string key_of(std::string_view url, std::string_view number);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
  std::deque<std::string> order_;                   // guarded by mutex_; each key once, oldest first
};

}  // namespace mendavor::company_register
