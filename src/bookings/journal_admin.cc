// The journal create behind the approval gate, and the guarded journal delete.
#include "bookings/journal_admin.h"

#include <fmt/format.h>

#include "approvals/entity_change_gate.h"
#include "core/log.h"
#include "storage/pool.h"
#include "storage/sqlite_storage.h"

namespace mendavor::bookings {
namespace {

DomainError journal_taken(const Journal& journal) {
  return DomainError::validation(
      fmt::format("Journal '{}' already exists in company '{}'", journal.id, journal.company_id));
}

}  // namespace

Result<JournalCreateOutcome> create_journal(const storage::SqliteStorage& storage, const Journal& journal,
                                            std::string payload_json, const approvals::Requester& requester) {
  // A held create is carried out later from its payload; refusing a taken id now keeps the
  // approvers from deciding on a change that could only fail.
  if (TRY(storage.get_journal(journal.company_id, journal.id))) return std::unexpected(journal_taken(journal));
  auto gate =
      approvals::gate_entity_change(storage.pool(),
                                    approvals::EntityChange{journal.company_id, "journal", "create", std::nullopt,
                                                            requester.user_id, std::move(payload_json)},
                                    requester.master_key);
  // Whether a rule would have held the change is unknown after a failure: never go ahead then.
  if (!gate) return std::unexpected(DomainError::storage("approval gate: " + gate.error()));
  if (gate->held) return JournalCreateOutcome{true, gate->pending_change_id.value_or("")};
  if (auto inserted = storage.insert_journal(journal); !inserted) {
    // Soft rules recorded the create as made: it was not.
    if (gate->pending_change_id) {
      if (auto undone = approvals::cancel_unmade_change(storage.pool(), journal.company_id, *gate->pending_change_id);
          !undone) {
        log::error("approval gate: cannot cancel change {}: {}", *gate->pending_change_id, undone.error());
      }
    }
    return std::unexpected(std::move(inserted).error());
  }
  return JournalCreateOutcome{};
}

Result<void> create_journal(storage::DbTransaction& db, const Journal& journal) {
  if (TRY(storage::journal_exists(db, journal.company_id, journal.id))) return std::unexpected(journal_taken(journal));
  return storage::insert_journal(db, journal);
}

Result<void> delete_journal(const storage::SqliteStorage& storage, std::string_view company_id,
                            std::string_view journal_id) {
  return storage.delete_journal(company_id, journal_id);  // counts and deletes under one write lock
}

}  // namespace mendavor::bookings
