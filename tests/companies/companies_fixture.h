// The company administration's tests: a migrated, seeded database with the companies `default`,
// `acme` and `beta` (each with its system groups), and the rows of acme and beta a purge is tried
// on, shared with the route's tests in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "companies/company_store.h"
#include "support/seeded_database.h"

namespace mendavor::companies::testing {

// Acme: 3 relations, 2 bookings of 2 lines, a settings row, a time entry and an audit row; beta a
// relation and a booking that stay.
inline constexpr std::string_view kPurgedRows =
    "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'a'), ('acme', 'R2', 'b'), "
    "('acme', 'R3', 'c'), ('beta', 'R1', 'blijft');"
    "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
    "VALUES ('acme', 1, 'M', 'a', 1, 2025, '2025-01-02'), ('acme', 2, 'M', 'b', 1, 2025, '2025-01-02'), "
    "('beta', 1, 'M', 'blijft', 1, 2025, '2025-01-02');"
    "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
    "amount, debit_credit) VALUES ('acme', 1, 1, '4000', '2025-01-02', 'd', '10', 'Debit'), "
    "('acme', 1, 2, '1600', '2025-01-02', 'c', '10', 'Credit'), "
    "('acme', 2, 1, '4000', '2025-01-02', 'd', '5', 'Debit'), "
    "('acme', 2, 2, '1600', '2025-01-02', 'c', '5', 'Credit');"
    "INSERT INTO settings (company_id, key, value) VALUES ('acme', 'smtp_from', 'acme@example.test');"
    "INSERT INTO time_entries (company_id, action, minutes, entry_date) VALUES ('acme', 'boeken', 5, '2025-01-03');"
    "INSERT INTO audit_log (company_id, action, entity_type, entity_id) VALUES ('acme', 'x', 'y', 'z');";

// The rows of `company` in every table with a company_id column, plus its companies row.
inline std::int64_t rows_of(storage::Pool& pool, std::string_view company) {
  auto tables = company_tables(pool);
  EXPECT_TRUE(tables);
  auto rows = [&](const std::string& sql) {
    auto n = pool.fetch_int(sql, {company});
    EXPECT_TRUE(n) << n.error().message();
    return n.value_or(-1);
  };
  std::int64_t total = rows("SELECT COUNT(*) FROM companies WHERE id = ?1");
  for (const std::string& table : tables.value_or(std::vector<std::string>{})) {
    total += rows(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE company_id = ?1", table));
  }
  return total;
}

using CompaniesTest = mendavor::testing::SeededDatabaseTest;

}  // namespace mendavor::companies::testing
