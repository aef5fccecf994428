// The rows the quick search is tried on, written straight into the tables: shared by the search's
// own tests here and the route's tests in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::search::testing {

// A booking of 5 March 2024 in journal MEM.
inline void add_booking(storage::Pool& pool, std::string_view company, std::int64_t id, std::string_view description,
                        bool posted = true) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "is_posted) VALUES (?1, ?2, 'MEM', ?3, 3, 2024, '2024-03-05', ?4)",
      {company, id, description, posted}));
}

inline void add_line(storage::Pool& pool, std::string_view company, std::int64_t booking, int nr,
                     std::string_view description, std::optional<std::string_view> doc_ref = std::nullopt) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, doc_ref) VALUES (?1, ?2, ?3, '4000', '2024-03-05', ?4, '1.00', 'Debit', ?5)",
      {company, booking, nr, description, doc_ref}));
}

// In default, seven hits of "huur": two relations, an account, a held booking with three lines (two
// of one text) and a line found by its reference; in acme a relation and a booking.
inline void add_rows_found_by_huur(storage::Pool& pool) {
  ASSERT_TRUE(
      pool.execute_batch("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Huur & Co'), "
                         "('default', 'HUUR', 'Verhuurder'), ('default', 'R3', 'Bakker');"
                         "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
                         "('default', '4100', 'Huurkosten', 'ProfitLoss'), ('default', '4000', 'Lonen', 'ProfitLoss');"
                         "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'A1', 'Huur elders');"));
  add_booking(pool, "default", 7, "Huur maart", /*posted=*/false);  // held bookings are found like posted ones
  add_line(pool, "default", 7, 1, "Huur kantoor");
  add_line(pool, "default", 7, 2, "Huur kantoor");  // same booking, same text: one hit
  add_line(pool, "default", 7, 3, "Huur opslag");
  add_booking(pool, "default", 8, "Kantoorartikelen");
  add_line(pool, "default", 8, 1, "Papier", "huur-2024-03");  // found by its reference, shown by its text
  add_booking(pool, "acme", 7, "Huur elders");
}

// Four relations of default for the pattern's cases: R1 "Café Noord", R2 "CAFÉ ZUID",
// R3 "50% korting", R4 "Zonder".
inline constexpr std::string_view kPatternRelations =
    "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Café Noord'), "
    "('default', 'R2', 'CAFÉ ZUID'), ('default', 'R3', '50% korting'), ('default', 'R4', 'Zonder');";

}  // namespace mendavor::search::testing
