// The journal create behind the approval gate, and the guarded journal delete.
#include "master_data/journal_admin.h"

#include <fmt/format.h>

#include "json/record.h"
#include "ledger/books.h"
#include "ledger/master_data_delete.h"
#include "storage/pool.h"

namespace mendavor::master_data {
namespace {

// 409 as for every other id in use.
DomainError journal_taken(const Journal& journal) {
  return DomainError::conflict(
      fmt::format("error.already_exists|entity=Journal&id={}", journal.id),
      fmt::format("Journal '{}' already exists in company '{}'", journal.id, journal.company_id));
}

}  // namespace

Result<approvals::GatedChange> create_journal(const ledger::Books& storage, const Journal& journal,
                                              const approvals::Requester& requester) {
  // A held create is carried out later from its payload; refusing a taken id now keeps the
  // approvers from deciding on a change that could only fail.
  if (TRY(storage.get_journal(journal.company_id, journal.id))) return std::unexpected(journal_taken(journal));
  return approvals::pass_gate_and_make(
      storage.pool(),
      {journal.company_id, "journal", "create", std::nullopt, std::nullopt, json::write_to_string(journal)}, requester,
      [&] { return storage.insert_journal(journal); });
}

Result<void> create_journal(storage::DbTransaction& db, const Journal& journal) {
  if (TRY(ledger::journal_exists(db, journal.company_id, journal.id))) return std::unexpected(journal_taken(journal));
  return ledger::insert_journal(db, journal);
}

Result<void> delete_journal(const ledger::Books& storage, std::string_view company_id, std::string_view journal_id) {
  // Checked and deleted under one write lock, so nothing can come to use the journal in between.
  auto db = TRY(storage.pool().begin_immediate());
  TRY(ledger::remove_journal(db, company_id, journal_id));
  return db.commit();
}

}  // namespace mendavor::master_data
