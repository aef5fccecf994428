// The four-eyes gate for changes of master data as this room's changes pass it: the gate, then
// the change unless a hard rule holds it, and a change that soft rules recorded as made but that
// then failed set "cancelled" again, so the record never shows a change that did not happen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "approvals/approval_engine.h"
#include "approvals/entity_change_gate.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bookings {

// Made at once, or held for approval with its pending change.
struct GatedChange {
  bool held = false;
  std::string pending_change_id;  // set when held
};

// Runs the gate for `change`, asked by `requester` (the user recorded on it, and the key for the
// approver mails), then `make` unless the change is held. A gate that cannot tell whether a rule
// would hold the change refuses it: Storage "{gate_failure}: {the gate's error}", nothing made.
// Failure: also those of `make`.
Result<GatedChange> pass_gate_and_make(storage::Pool& pool, approvals::EntityChange change,
                                       const approvals::Requester& requester, std::string_view gate_failure,
                                       const std::function<Result<void>()>& make);

}  // namespace mendavor::bookings
