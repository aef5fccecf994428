// The gate of the master-data changes.
#include "bookings/master_data_gate.h"

#include "core/log.h"

namespace mendavor::bookings {

// Passes a change through the approval gate and calls make only when the gate worked and does not
// hold it, cancelling the gate's record if make then fails.
Result<GatedChange> pass_gate_and_make(storage::Pool& pool, approvals::EntityChange change,
                                       const approvals::Requester& requester, std::string_view gate_failure,
                                       const std::function<Result<void>()>& make) {
  change.requested_by = requester.user_id;
  auto gate = approvals::gate_entity_change(pool, change, requester.master_key);
  if (!gate) return fail(DomainError::storage(std::string(gate_failure) + ": " + gate.error()));
  if (gate->held) return GatedChange{true, gate->pending_change_id.value_or("")};
  if (auto made = make(); !made) {
    // Not held but with an id means that soft rules recorded the change; without an id there is
    // nothing to cancel.
    if (gate->pending_change_id) {
      if (auto undone = approvals::cancel_unmade_change(pool, change.company_id, *gate->pending_change_id); !undone) {
        // Only logged, so the caller still gets the error of make.
        log::error("approval gate: cannot cancel change {}: {}", *gate->pending_change_id, undone.error());
      }
    }
    return std::unexpected(std::move(made).error());
  }
  return GatedChange{};
}

}  // namespace mendavor::bookings
