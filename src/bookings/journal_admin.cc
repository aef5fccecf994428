// The journal create behind the approval gate, and the guarded journal delete.
#include "bookings/journal_admin.h"

#include <fmt/format.h>

#include "bookings/entity_change_gate.h"
#include "storage/pool.h"
#include "storage/sqlite_storage.h"

namespace mendavor::bookings {

Result<JournalCreateOutcome> create_journal(const storage::SqliteStorage& storage, const Journal& journal,
                                            std::string payload_json, std::optional<std::string> requested_by) {
  // A held create is carried out later from its payload; refusing a taken id now keeps the
  // approvers from deciding on a change that could only fail.
  if (TRY(storage.get_journal(journal.company_id, journal.id))) {
    return std::unexpected(DomainError::validation(
        fmt::format("Journal '{}' already exists in company '{}'", journal.id, journal.company_id)));
  }
  GateOutcome gate = gate_entity_change(
      storage.pool(), EntityChange{journal.company_id, "journal", "create", std::nullopt, std::move(requested_by),
                                   std::move(payload_json)});
  if (gate.held) return JournalCreateOutcome{true, gate.pending_change_id.value_or("")};
  TRY(storage.insert_journal(journal));
  return JournalCreateOutcome{};
}

Result<void> delete_journal(const storage::SqliteStorage& storage, std::string_view company_id,
                            std::string_view journal_id) {
  auto db = TRY(storage.pool().begin_immediate());
  auto used = TRY(db.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND journal_id = ?2",
                               {company_id, journal_id}));
  if (used > 0) {
    return std::unexpected(DomainError::validation(
        fmt::format("Cannot delete journal '{}': {} transactions exist", journal_id, used)));
  }
  TRY(db.execute("DELETE FROM journals WHERE company_id = ?1 AND id = ?2", {company_id, journal_id}));
  TRY(db.commit());
  return {};
}

}  // namespace mendavor::bookings
