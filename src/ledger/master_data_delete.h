// Deleting a company's ledger account or journal, inside the caller's write transaction: the
// direct routes and an approved held change delete by the same rule. What books on the row refuses
// first, as it always has (Validation, 400); then every other row that would be left naming
// nothing refuses too (Conflict "error.ledger.in_use" / "error.journal.in_use", 409, naming them),
// except the pure pointers that mean nothing without the account, which go with it.
//
// A ledger account is refused while a VAT code, a bank match rule, a booking template line, a
// budget, a fixed asset or a stakeholder names it: each is set up by hand and holds figures or a
// booking rule the user must redirect on purpose. The rows that only list the account (the
// VAT-return boxes, the annual-report sections and the learned receipt-supplier rules) are
// removed with it: with no booking line on the account they add nothing to any figure.
//
// A journal is refused while a booking template or an integration (its sync journal) names it.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::ledger {

// Failure, with nothing changed once the caller rolls back: Validation "Cannot delete account
// '{id}': {n} transaction lines reference it" while booking lines use it; Conflict
// "error.ledger.in_use|id={id}&used_by={tables}" while other rows name it; Storage. No such
// account is no error.
Result<void> remove_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id);

// Failure: NotFound ("Journal", id) when the company has no such journal; Validation "Cannot
// delete journal '{id}': {n} transactions exist" while bookings use it; Conflict
// "error.journal.in_use|id={id}&used_by={tables}" while templates or integrations name it; Storage.
Result<void> remove_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id);

}  // namespace mendavor::ledger
