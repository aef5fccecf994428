// Whether a kept table's first pass has run. Each script that adds a kept table (the period
// totals, the relation totals, the open items, the list counts) adds beside it a marker table of
// one row, inserted by the pass that adds up what the books held before the script; the pass and
// the marker commit together. Until the marker exists, readers read the rows themselves.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "core/result.h"

namespace mendavor::storage {

// `marker_table` is one of the schema's marker tables, named by the caller's code, never by input.
// On a pool, a borrowed connection or a transaction the caller holds.
template <class Db>
Result<bool> first_pass_done(Db& db, std::string_view marker_table) {
  return TRY(db.fetch_int(fmt::format("SELECT EXISTS (SELECT 1 FROM {} WHERE id = 1)", marker_table))) != 0;
}

}  // namespace mendavor::storage
