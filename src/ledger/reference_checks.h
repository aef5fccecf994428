// The look-ups a write makes before it stores a reference to a core record: the ledger account,
// journal, VAT code or booking it names must exist (in the same company), or
// nothing is written. Each check runs inside the write's own transaction, so a delete cannot slip
// in between the look-up and the write.
//
//   auto db = TRY(pool.begin_immediate());
//   TRY(ledger::require_ledger_account(db, company, rule.target_account_id));
//   ... the write on `db` ...
//   return db.commit();
//
// A caller looks up an optional reference only when it is present; any text it holds, the empty one
// included, must then name a record. Every look-up reads one row by primary key.
// Thread-safe (the transaction is the caller's).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::ledger {

// Failure: NotFound("LedgerAccount", id) when the company has no such account; Storage.
Result<void> require_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// Each present account of `accounts` (the optional account fields of one record), in order.
// Failure: NotFound("LedgerAccount", id) for the first the company does not have; Storage.
Result<void> require_ledger_accounts(storage::DbTransaction& db, std::string_view company_id,
                                     std::initializer_list<std::optional<std::string_view>> accounts);
// Failure: NotFound("Journal", id); Storage.
Result<void> require_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// Failure: NotFound("VatCode", id); Storage.
Result<void> require_vat_code(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// Failure: NotFound("Transaction", id) when the company has no booking with that number; Storage.
Result<void> require_booking(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::ledger
