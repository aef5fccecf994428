// decimal_sum(amount, sign): an SQL aggregate that adds booking amounts exactly, registered on
// every pooled connection. SQLite's own SUM works in double precision once the amounts are cast
// to numbers (0.10 + 0.20 gives 0.30000000000000004); this one adds the stored texts as Decimal.
//
//   SELECT decimal_sum(tl.amount, CASE tl.debit_credit WHEN 'Debit' THEN 1 ELSE -1 END) ...
//
// Each row adds `amount` when `sign` is positive and subtracts it when `sign` is negative; a row
// whose sign is 0 or NULL, or whose amount is NULL, adds nothing. An amount is a decimal text
// (white space around it is ignored), an integer or a real; a text that is no decimal counts as 0,
// as amounts do everywhere in the books. The result is the sum's plain decimal text with the
// larger scale of its terms ("0.30"), "0" when no row was added. A sum beyond the decimal range
// fails the statement ("decimal_sum: the sum leaves the decimal range").
#pragma once

struct sqlite3;

namespace mendavor::storage {

// Registers decimal_sum on `db`; SQLite's result code (SQLITE_OK on success).
int register_decimal_sum(sqlite3* db);

}  // namespace mendavor::storage
