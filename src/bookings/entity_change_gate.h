// The four-eyes gate for changes of master data (journals now; ledger accounts and relations use
// the same gate): before the change is made, the company's approval rules whose trigger is
// `entity_change` for this entity type and operation (or operation "any") are looked up. A
// matching rule records the change as a pending change with one approval request per rule; a
// matching hard rule holds the change back until a decision, a soft one lets it through at once.
//
//   auto gate = bookings::gate_entity_change(pool, {company, "journal", "create", {}, user, payload});
//   if (gate.held) return pending_answer(*gate.pending_change_id);
//
// The rules are read through the approval engine's own loader. The approvers are not mailed yet
// (notifications come with the rest of the approval workflow). Thread-safe (the pool is).
#pragma once

#include <optional>
#include <string>

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bookings {

struct EntityChange {
  std::string company_id;
  std::string entity_type;  // "journal", "ledger_account", ...
  std::string operation;    // "create", "update", "delete"
  std::optional<std::string> entity_id;
  std::optional<std::string> requested_by;  // the user asking for the change
  std::string payload_json;                 // what the change will write, carried out on approval
};

struct GateOutcome {
  bool held = false;                             // a hard rule matched: do not make the change
  std::optional<std::string> pending_change_id;  // set when any rule matched
};

// Never fails: when the rules cannot be read or a write of the gate fails, its writes are rolled
// back, the failure is logged, and the change goes through as if no rule matched.
GateOutcome gate_entity_change(storage::Pool& pool, const EntityChange& change);

}  // namespace mendavor::bookings
