// The planner's statistics (sqlite_stat1), kept fresh the way SQLite recommends: PRAGMA optimize
// when a connection closes, once a day from the integrity loop, and after bulk writes. Each run
// is bounded by an analysis limit, so its cost does not grow with the size of the books.
//
// The statements of the booking roads are written to plan well without statistics (see
// tests/api/query_plans_test.cc); the statistics only sharpen the rest.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace mendavor::storage {

class Connection;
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

// The tables a bulk import of bookings grows.
inline constexpr std::array<std::string_view, 2> kBookingTables = {"transactions", "transaction_lines"};

// Whether the database holds statistics already (a sqlite_stat1 table with rows).
bool has_statistics(Connection& connection);

}  // namespace mendavor::storage
