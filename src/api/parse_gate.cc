#include "api/parse_gate.h"

#include <algorithm>

#include "core/cpus.h"

namespace mendavor::api {

bool ParseGate::take_process_slot() {
  std::size_t taken = in_use_.load();
  do {
    if (taken >= slots_) return false;
  } while (!in_use_.compare_exchange_weak(taken, taken + 1));
  return true;
}

Result<ParseGate::Slot> ParseGate::enter() {
  if (!take_process_slot()) return fail(DomainError::rate_limited(std::string(kUploadBusy)));
  return Slot(*this, std::string());
}

Result<ParseGate::Slot> ParseGate::enter(std::string_view caller) {
  if (caller.empty()) return enter();
  std::lock_guard lock(mutex_);
  auto it = held_.find(std::string(caller));
  if (it != held_.end() && it->second >= slots_per_caller_.load()) {
    return fail(DomainError::rate_limited(std::string(kUploadBusy)));
  }
  if (!take_process_slot()) return fail(DomainError::rate_limited(std::string(kUploadBusy)));
  if (it == held_.end()) it = held_.emplace(std::string(caller), 0).first;
  ++it->second;
  return Slot(*this, it->first);
}

void ParseGate::leave(const std::string& caller) {
  if (!caller.empty()) {
    std::lock_guard lock(mutex_);
    if (auto it = held_.find(caller); it != held_.end() && --it->second == 0) held_.erase(it);
  }
  in_use_.fetch_sub(1);
}

void ParseGate::set_slots_per_caller(std::size_t slots) {
  slots_per_caller_.store(std::max<std::size_t>(1, slots));
}

std::size_t ParseGate::held_by(std::string_view caller) const {
  std::lock_guard lock(mutex_);
  auto it = held_.find(std::string(caller));
  return it == held_.end() ? 0 : it->second;
}

ParseGate& upload_parse_gate() {
  // Half the handler pool, which is sized by the CPUs the process may use (http/server.h).
  static ParseGate gate(std::max<std::size_t>(2, std::max<std::size_t>(4, usable_cpus()) / 2));
  return gate;
}

}  // namespace mendavor::api
