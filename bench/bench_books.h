// Books for the API benchmarks: a fresh migrated and seeded database, and a bookkeeper of company
// `default` with a session to present (x-session-id: kSessionId). Header-only, one program each.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"
#include "users/credential_store.h"

namespace {

const std::string kSessionId = "bench-session-0123456789abcdef";

std::optional<mendavor::ledger::Books> fresh_database(const std::filesystem::path& path) {
  auto storage = mendavor::ledger::open_books("sqlite:" + path.string());
  if (!storage) return std::nullopt;
  mendavor::storage::migrate(storage->pool());
  if (!mendavor::storage::run_seeds(storage->pool(), {})) return std::nullopt;
  return *storage;
}

// The user `bench` in group Boekhouder of `default`, with the session kSessionId.
[[maybe_unused]] bool add_bench_user(mendavor::storage::Pool& pool) {
  return pool.execute(
             "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u1', 'bench', 'x', 'B', "
             "'Boekhouder')") &&
         pool.execute(
             "INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id FROM groups "
             "WHERE company_id = 'default' AND name = 'Boekhouder'") &&
         pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u1', '2999-01-01T00:00:00+00:00')",
                      {mendavor::users::session_digest(kSessionId)});
}

// The middle value of the runs (the upper middle of an even count).
// A third line per sale of add_sales_books (VAT), and the accounts the books' totals join on.
[[maybe_unused]] inline bool add_vat_lines(mendavor::storage::Pool& pool) {
  return static_cast<bool>(pool.execute_batch(
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) SELECT company_id, transaction_id, 3, '1500', effective_date, 'Btw', '21.00', 'Credit' "
      "FROM transaction_lines WHERE company_id = 'default' AND line_nr = 1;"
      "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '1300', 'Debiteuren', 'Balance'), ('default', '1500', 'Btw', 'Balance'), "
      "('default', '8000', 'Omzet', 'ProfitLoss');"));
}

// `bookings` sales of two lines in company `default`, with 1,000 relations, written by SQLite
// itself from a counter (descriptions with quotes, for writers that must escape them).
inline bool add_sales_books(mendavor::storage::Pool& pool, int bookings) {
  auto sql = fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "SELECT 'default', i, 'VRK', 'Verkoopfactuur ' || i || ' van klant ''' || (i % 1000) || '''', i % 12 + 1, "
      "2024, printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1) FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, relation_id, invoice_ref) "
      "SELECT 'default', i, nr, CASE nr WHEN 1 THEN '1300' ELSE '8000' END, printf('2024-%02d-%02d', i % 12 + 1, "
      "i % 28 + 1), CASE nr WHEN 1 THEN 'Debiteur' ELSE 'Omzet hoog' END, '121.00', "
      "CASE nr WHEN 1 THEN 'Debit' ELSE 'Credit' END, printf('R%04d', i % 1000), printf('F%07d', i) "
      "FROM n, (SELECT 1 AS nr UNION ALL SELECT 2);"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
      "INSERT INTO relations (company_id, id, name) SELECT 'default', printf('R%04d', i), 'Klant ' || i FROM n;",
      bookings);
  auto tx = pool.begin();
  return tx && tx->execute_batch(sql) && tx->commit();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
