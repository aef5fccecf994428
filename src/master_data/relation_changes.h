// Keeping a company's relations: create, update and delete, each through the four-eyes gate for
// changes of master data (approvals/entity_change_gate.h). A change is checked as far as it can be
// before the gate (a taken id, a relation the company lacks, booking lines that name it), held
// when a hard rule matches, and otherwise made at once.
//
// A held change carries the relation as compact JSON as sent, or {"id"} for a delete, and
// `requester` is the user recorded on it. Thread-safe (the storage is).
#pragma once

#include <string>
#include <string_view>

#include "approvals/entity_change_gate.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::master_data {

// Failure, with nothing changed: AlreadyExists "Relation" for an id the company uses; Storage
// "approval gate for relation create: ..." when the gate fails; those of the insert.
Result<approvals::GatedChange> create_relation(const ledger::Books& storage, const Relation& relation,
                                               const approvals::Requester& requester);
// Failure: NotFound "Relation" for a relation the company does not have; then as for a create.
Result<approvals::GatedChange> update_relation(const ledger::Books& storage, const Relation& relation,
                                               const approvals::Requester& requester);
// Failure: NotFound "Relation"; Validation while booking lines name the relation; then as for a
// create.
Result<approvals::GatedChange> delete_relation(const ledger::Books& storage, std::string_view company_id,
                                               std::string_view id, const approvals::Requester& requester);

}  // namespace mendavor::master_data
