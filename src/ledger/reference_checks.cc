// The look-ups of referenced core records.
#include "ledger/reference_checks.h"

#include "storage/pool.h"

namespace mendavor::ledger {
namespace {

// A record kind: its entity name in NotFound and the statement that finds one row of it by key.
struct RecordKind {
  std::string_view entity;
  std::string_view sql;
};

constexpr RecordKind kLedgerAccount{"LedgerAccount", "SELECT 1 FROM ledger_accounts WHERE company_id = ?1 AND id = ?2"};
constexpr RecordKind kJournal{"Journal", "SELECT 1 FROM journals WHERE company_id = ?1 AND id = ?2"};
constexpr RecordKind kVatCode{"VatCode", "SELECT 1 FROM vat_codes WHERE company_id = ?1 AND id = ?2"};
constexpr RecordKind kBooking{"Transaction", "SELECT 1 FROM transactions WHERE company_id = ?1 AND id = ?2"};

Result<void> require_row(storage::DbTransaction& db, const RecordKind& kind, const storage::Params& key,
                         std::string shown_id) {
  if (!TRY(db.fetch_optional(kind.sql, key))) return fail(DomainError::not_found(std::string(kind.entity), shown_id));
  return {};
}

Result<void> require_record(storage::DbTransaction& db, const RecordKind& kind, std::string_view company_id,
                            std::string_view id) {
  return require_row(db, kind, {company_id, id}, std::string(id));
}

}  // namespace

Result<void> require_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return require_record(db, kLedgerAccount, company_id, id);
}
Result<void> require_ledger_accounts(storage::DbTransaction& db, std::string_view company_id,
                                     std::initializer_list<std::optional<std::string_view>> accounts) {
  for (const auto& account : accounts) {
    if (account) TRY(require_ledger_account(db, company_id, *account));
  }
  return {};
}
Result<void> require_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return require_record(db, kJournal, company_id, id);
}
Result<void> require_vat_code(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return require_record(db, kVatCode, company_id, id);
}
Result<void> require_booking(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  return require_row(db, kBooking, {company_id, id}, std::to_string(id));
}

}  // namespace mendavor::ledger
