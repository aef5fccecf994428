// The refusal of a delete while other rows still name what would go. Each kind of row that can
// name it comes with the statement that lists such rows; the refusal names every kind found and a
// few of their rows, so the user knows what to change or remove first. The statements run in the
// caller's write transaction, so nothing can come to name the row between the check and the delete.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "storage/sql_value.h"

namespace mendavor::storage {

class DbTransaction;

// One kind of row that can name the row to delete.
struct Referrer {
  std::string_view used_by;  // its table, as the refusal's key names it ("vat_codes")
  std::string_view label;    // such rows as the refusal's text names them ("VAT codes")
  std::string_view sql;      // selects the names of such rows as the column `name`; no LIMIT of its own
};

// What is to be deleted, as the refusal names it.
struct DeleteSubject {
  std::string_view area;  // the key's area: "error.{area}.in_use"
  std::string_view noun;  // the text's subject: "Account"
  std::string_view id;
};

// How many rows of one kind the refusal's text names; more are shown as "...".
inline constexpr std::int64_t kNamedReferrers = 3;

// Runs each statement of `referrers` with `params`. When any finds a row: Conflict
// "error.{area}.in_use|id={id}&used_by={table},{table}..." (the kinds found, in the order given)
// with the text "{noun} '{id}' is still used by {label}: {name}, {name}; {label}: ... Change or
// remove them first." Nothing when none finds a row. Failure otherwise: Storage.
Result<void> refuse_while_referred(DbTransaction& db, const DeleteSubject& subject, std::span<const Referrer> referrers,
                                   const Params& params);

}  // namespace mendavor::storage
