// The ledger account changes behind the approval gate.
#include "master_data/ledger_account_admin.h"

#include "core/validation.h"
#include "json/record.h"
#include "ledger/books.h"
#include "ledger/master_data_delete.h"
#include "storage/pool.h"

namespace mendavor::master_data {
namespace {

// The gate for one change of an account.
Result<approvals::GatedChange> gated_change(const ledger::Books& storage, const LedgerAccount& account,
                                            std::string operation, std::optional<std::string> entity_id,
                                            const approvals::Requester& requester,
                                            const std::function<Result<void>()>& make) {
  // The payload is written out before the gate is entered, so the change carries the account's
  // values as they were at this call.
  return approvals::pass_gate_and_make(storage.pool(),
                                       {account.company_id, "ledger_account", std::move(operation),
                                        std::move(entity_id), std::nullopt, json::write_to_string(account)},
                                       requester, make);
}

}  // namespace

// The blank checks come first, so a malformed account is refused without a query.
Result<void> check_new_ledger_account(storage::DbTransaction& db, const LedgerAccount& account) {
  TRY(validate_ledger_account(account));
  if (TRY(ledger::ledger_account_exists(db, account.company_id, account.id))) {
    return fail(DomainError::already_exists("LedgerAccount", account.id));
  }
  return {};
}

// The checks sit inside the callable, which refers to this call's arguments and so may run only
// while the call lasts.
Result<approvals::GatedChange> create_ledger_account(const ledger::Books& storage, const LedgerAccount& account,
                                                     const approvals::Requester& requester) {
  return gated_change(storage, account, "create", std::nullopt, requester, [&]() -> Result<void> {
    // The write lock is taken before the id is looked up. Of two simultaneous creates of one id,
    // the second looks only after the first is finished and gets the already-exists refusal
    // instead of a failing insert.
    auto db = TRY(storage.pool().begin_immediate());
    TRY(check_new_ledger_account(db, account));
    TRY(ledger::insert_ledger_account(db, account));
    // A failed commit is returned as the failure of the whole create; a failed check or insert
    // returns earlier and never reaches it.
    return db.commit();
  });
}

Result<approvals::GatedChange> update_ledger_account(const ledger::Books& storage, const LedgerAccount& account,
                                                     const approvals::Requester& requester) {
  // The id goes along as the entity id besides standing in the payload, as it does for a delete.
  return gated_change(storage, account, "update", account.id, requester,
                      [&] { return storage.update_ledger_account(account); });
}

Result<approvals::GatedChange> delete_ledger_account(const ledger::Books& storage, const LedgerAccount& stored,
                                                     const approvals::Requester& requester) {
  // The use checks run within `make`, in the same transaction as the delete. An account that came
  // into use after the caller fetched `stored` is therefore still refused.
  return gated_change(storage, stored, "delete", stored.id, requester, [&]() -> Result<void> {
    auto db = TRY(storage.pool().begin_immediate());
    TRY(ledger::remove_ledger_account(db, stored.company_id, stored.id));
    return db.commit();
  });
}

}  // namespace mendavor::master_data
