// The planner's statistics (sqlite_stat1), kept fresh the way SQLite recommends: PRAGMA optimize
// when a connection closes, once a day from the integrity loop, after every bulk write (imports,
// demo data, scenarios, restores) and at start when the books have rows but no statistics of their
// own. Each run is bounded by an analysis limit, so its cost does not grow with the size of the
// books.
//
// Without statistics the planner takes company_id for as selective as a key: a plan that reads
// the company's part of an index looks as cheap as one that reads a handful of rows. With them it
// is hardly better on large books: the analysis limit samples the first rows of each index, so no
// run of equal keys counts for more than the sample (a company's million lines, an account's
// thousands, a year's bookings all read as about 400 rows), and every index looks as selective as
// its leading column. The booking and posting-check statements and the ledger entries' page and
// count therefore name their index (INDEXED BY) or are written so that no other index fits, and
// tests/api/query_plans_test.cc checks their plans (the entries' and the other lists' pages on
// books without statistics and with these); the other statements, reports among them, still
// lean on the statistics.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace mendavor::storage {

class Connection;
class DbTransaction;
class Pool;

// The rows ANALYZE samples per index (SQLite's suggested value for PRAGMA optimize).
inline constexpr int kAnalysisLimit = 400;

// PRAGMA optimize on this connection: analyses the tables its queries used whose statistics are
// missing or stale. Failures are ignored (statistics are an aid, never a requirement).
void optimize_statistics(Connection& connection);

// Analyses `tables` (names of our own schema, never outside input; none: the whole database)
// after a bulk write or once a day, sampling at most kAnalysisLimit rows per index. Failures are
// logged at debug level and ignored.
void refresh_statistics(Pool& pool, std::span<const std::string_view> tables = {});
// The same inside the caller's write transaction, on its rows and its page cache: the statistics
// are committed with the bulk write, and need not wait for the checkpoint that a large commit
// starts (which holds back every writer until the log is copied).
void refresh_statistics(DbTransaction& db, std::span<const std::string_view> tables);

// The tables a bulk import of bookings grows.
inline constexpr std::array<std::string_view, 2> kBookingTables = {"transactions", "transaction_lines"};

// Whether the database holds statistics already (a sqlite_stat1 table with rows).
bool has_statistics(Connection& connection);

// At start: analyses each table of kBookingTables that has rows but no sqlite_stat1 row of its own
// (books copied in, restored, or grown before statistics were kept), so the first bookings after
// a start plan as well as the later ones. The whole-database test above is not enough: the
// migrations' ANALYZE leaves rows for the tables that had rows then, and none for the books.
void refresh_unanalysed_books(Pool& pool);

}  // namespace mendavor::storage
