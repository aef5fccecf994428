// The type of a ledger account (Balance or ProfitLoss) decides on which statement its lines count,
// and the type of a journal whether its bookings open the year: changing either moves the figures
// of every period the account or journal has bookings in. A closed period's figures stay as they
// were closed, so such a change is refused while a closed period holds bookings of the account or
// journal; a change of its description or other fields is not.
#pragma once

#include "core/records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// Ok when `changed` keeps the stored account's type, when the company has no such account, or
// when no closed period of the company holds a line on it. Failure: Conflict (409)
// "error.account.type_in_closed_period|id={id}&year={y}&period={p}" naming the earliest such
// period; Storage. Reads the period totals (migration 455) per closed period, not the lines.
// REQUIRES: `db` holds the write lock, so no booking lands between the check and the update.
Result<void> require_account_type_unchanged_in_closed_periods(storage::DbTransaction& db, const LedgerAccount& changed);

// The same for a journal: "error.journal.type_in_closed_period|id={id}&year={y}&period={p}".
Result<void> require_journal_type_unchanged_in_closed_periods(storage::DbTransaction& db, const Journal& changed);

}  // namespace mendavor::ledger
