#include "api/parse_gate.h"

#include <algorithm>

#include "core/cpus.h"

namespace mendavor::api {

Result<ParseGate::Slot> ParseGate::enter() {
  std::size_t taken = in_use_.load();
  do {
    if (taken >= slots_) return fail(DomainError::rate_limited("error.upload.busy"));
  } while (!in_use_.compare_exchange_weak(taken, taken + 1));
  return Slot(*this);
}

ParseGate& upload_parse_gate() {
  // Half the handler pool, which is sized by the CPUs the process may use (http/server.h).
  static ParseGate gate(std::max<std::size_t>(2, std::max<std::size_t>(4, usable_cpus()) / 2));
  return gate;
}

}  // namespace mendavor::api
