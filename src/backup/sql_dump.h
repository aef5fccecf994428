// The whole database as SQL text: the schema and every row as INSERT statements, readable back
// into an empty SQLite database with the sqlite3 shell ("sqlite3 new.db < dump.sql").
//
// Layout, lines ending in "\n":
//   three comment lines ("-- Mendavor database SQL dump", "-- Gegenereerd: {generated_at}", the
//   compatibility note), an empty line, "BEGIN TRANSACTION;", an empty line;
//   the CREATE TABLE statements by table name, then an empty line;
//   per table with rows: "-- Data: {table} ({n} rijen)", one INSERT per row, an empty line (a
//   table that cannot be read: "\n-- (skip) {table}: {error}" instead);
//   the indexes, then the triggers, then the views, each group by name;
//   "COMMIT;".
// The indexes and triggers come after the rows: the company triggers refuse a row of a company
// that is not loaded yet, and the rows load faster without indexes to keep.
//
// Values are written by their storage class: NULL; integers in decimal; reals in the shortest
// plain decimal that reads back as the same double, without ".0" for whole numbers (NaN and the
// infinities as NULL); texts between single quotes with each quote doubled (text that is not
// valid UTF-8 as NULL); blobs as X'..' in upper-case hex.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

// The dump of the database behind `pool`, read in one read transaction on one pooled connection,
// so every table shows the same moment while writers go on. SQLite's own tables (sqlite_%) and
// the automatic indexes are left out. The whole text is built in memory.
// Failure: Storage "schema dump: {error}" when the schema cannot be read (or the read transaction
// cannot begin). Thread-safe.
Result<std::string> sql_dump(storage::Pool& pool, std::string_view generated_at);

// A REAL as the dump writes it: "3" for 3.0, "0.25", "-1.5"; "NULL" for NaN and the infinities.
std::string sql_real_literal(double value);

}  // namespace mendavor::backup
