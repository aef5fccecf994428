// relation_year_totals and relation_day_totals (migration 475): what each relation's lines add up
// to per account and fiscal year, and per booking date as a running sum; and open_item_totals,
// the bank's open items per account, relation and invoice reference. Triggers keep them on every
// write of a line, a booking or a journal. This header holds what a bulk writer needs of them and
// what tells a reader it may take them for the lines; the period
// totals' defer and resume (storage/period_totals.h) call it, so a writer that defers its
// company's line totals keeps these too:
//   - `fold_pending_relation_totals`: the lines written while the company was deferred, added in
//     a few set-wise statements instead of a trigger program per line;
//   - `copy_relation_totals`: a copied company's totals taken from the company it was copied from;
//   - `relation_totals_complete`, `open_item_totals_complete`: whether the first start's pass
//     has added the books up, so that a reader may take the totals for the lines.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mendavor::storage {

class DbTransaction;
class Pool;

// Adds the company's lines noted in relation_totals_pending (written while its line triggers
// stood aside) to the relation totals, counts the open-item groups noted in
// open_item_totals_pending again, and forgets the notes. Failure: Storage.
Result<void> fold_pending_relation_totals(DbTransaction& db, std::string_view company_id);

// `to`'s totals made those of `from`, whose books were copied to `to` whole; the notes of the
// copied lines are dropped. REQUIRES: `to` had no lines before the copy. Failure: Storage.
Result<void> copy_relation_totals(DbTransaction& db, std::string_view from, std::string_view to);

// Whether the first start's pass has added up the books. Failure: Storage.
Result<bool> relation_totals_complete(Pool& pool);
Result<bool> open_item_totals_complete(Pool& pool);

}  // namespace mendavor::storage
