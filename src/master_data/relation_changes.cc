// The relation changes behind the approval gate.
#include "master_data/relation_changes.h"

#include <optional>
#include <utility>

#include "json/record.h"
#include "json/value.h"
#include "ledger/books.h"
#include "master_data/new_records.h"
#include "relations/relation_store.h"
#include "storage/pool.h"

namespace mendavor::master_data {
namespace {

// Each public function first looks at the stored relations, then describes the change with
// relation_change and hands it to the gate together with the callable that writes. The look-up and
// the write do not share a transaction, so the look-up gives an early and clear refusal but locks
// nothing. Another request can still get in between, and the result of the write itself then
// decides.
constexpr std::string_view kEntityType = "relation";

// NotFound "Relation" for a relation the company does not have: the look-up every write makes.
Result<void> require_stored_relation(const ledger::Books& storage, std::string_view company_id, std::string_view id) {
  // This transaction only reads; it ends uncommitted on return, before the gate is entered.
  auto db = TRY(storage.pool().begin());
  return relations::require_relation(db, company_id, id);
}

approvals::EntityChange relation_change(std::string_view company_id, std::string_view operation,
                                        std::optional<std::string> entity_id, std::string payload_json) {
  // The views are copied into strings here, so the change does not depend on the caller's buffers.
  return {std::string(company_id), std::string(kEntityType), std::string(operation), std::move(entity_id), std::nullopt,
          std::move(payload_json)};
}

// A held delete carries only the relation's id: {"id":..}.
std::string held_delete_payload(std::string_view id) {
  // Going through the JSON writer escapes the id: a"b is stored as {"id":"a\"b"}.
  return json::write_to_string(json::Value(json::Value::Object{{"id", std::string(id)}}));
}

}  // namespace

Result<approvals::GatedChange> create_relation(const ledger::Books& storage, const Relation& relation,
                                               const approvals::Requester& requester) {
  {
    // The enclosing braces end this transaction before the gate and the insert turn to the pool
    // themselves.
    auto db = TRY(storage.pool().begin());
    TRY(check_new_relation(db, relation));
  }
  return approvals::pass_gate_and_make(
      storage.pool(), relation_change(relation.company_id, "create", std::nullopt, json::write_to_string(relation)),
      requester, [&] { return relations::insert_relation(storage.pool(), relation); });
}

Result<approvals::GatedChange> update_relation(const ledger::Books& storage, const Relation& relation,
                                               const approvals::Requester& requester) {
  // Looked up ahead of the gate, so an update of a missing relation is refused at once and is not
  // left waiting for approvers.
  TRY(require_stored_relation(storage, relation.company_id, relation.id));
  return approvals::pass_gate_and_make(
      storage.pool(), relation_change(relation.company_id, "update", relation.id, json::write_to_string(relation)),
      requester, [&] { return relations::update_relation(storage.pool(), relation); });
}

Result<approvals::GatedChange> delete_relation(const ledger::Books& storage, std::string_view company_id,
                                               std::string_view id, const approvals::Requester& requester) {
  // Existence is tested before use, so an unknown id is answered with NotFound.
  TRY(require_stored_relation(storage, company_id, id));
  TRY(relations::check_relation_unused(storage.pool(), company_id, id));
  return approvals::pass_gate_and_make(
      storage.pool(), relation_change(company_id, "delete", std::string(id), held_delete_payload(id)), requester,
      [&] { return relations::delete_relation(storage.pool(), company_id, id); });
}

}  // namespace mendavor::master_data
