#include "company_register/kvk_cache.h"

#include <algorithm>

namespace mendavor::company_register {

std::string KvkAnswerCache::key_of(std::string_view url, std::string_view number) {
  // A changed endpoint is another register: its answers are its own.
  std::string key(number);
  key += '\n';
  key += url;
  return key;
}

std::optional<json::Value> KvkAnswerCache::find(std::string_view url, std::string_view number, clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key_of(url, number));
  if (it == entries_.end() || now - it->second.kept_at >= kKvkAnswerLifetime || now < it->second.kept_at) {
    return std::nullopt;
  }
  return it->second.answer;
}

void KvkAnswerCache::keep(std::string_view url, std::string_view number, json::Value answer, clock::TimePoint now) {
  if (capacity_ == 0) return;
  std::lock_guard lock(mutex_);
  std::string key = key_of(url, number);
  if (auto it = entries_.find(key); it != entries_.end()) {
    order_.erase(std::find(order_.begin(), order_.end(), key));
    entries_.erase(it);
  }
  while (entries_.size() >= capacity_) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  entries_.emplace(std::move(key), Entry{std::move(answer), now});
}

std::size_t KvkAnswerCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace mendavor::company_register
