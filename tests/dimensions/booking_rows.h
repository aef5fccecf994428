// Bookings written straight into the tables for the tag tests: shared by the room's tests here and
// the analysis routes' tests in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::dimensions::testing {

// A booking `id` of 5 January 2024 in journal MEMO with `lines` lines of 1.00 on 4000.
inline void add_booking_with_lines(storage::Pool& pool, std::string_view company, std::int64_t id, int lines) {
  ASSERT_TRUE(
      pool.execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                   "fiscal_year, date) VALUES (?1, ?2, 'MEMO', 'b', 1, 2024, '2024-01-05')",
                   {company, id}));
  for (int line = 1; line <= lines; ++line) {
    ASSERT_TRUE(pool.execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit) VALUES (?1, ?2, ?3, '4000', '2024-01-05', 'r', '1.00', 'Debit')",
        {company, id, line}));
  }
}

}  // namespace mendavor::dimensions::testing
