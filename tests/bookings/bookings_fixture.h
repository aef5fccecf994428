// A migrated temporary database with the companies "acme" and "other", and a compact way to write
// bookings for the tests of the booking and approval rooms.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ledger/books.h"
#include "storage/pool.h"
#include "support/migrated_database.h"

namespace mendavor::bookings {

// One booking line: account, amount, side.
struct L {
  std::string account;
  std::string amount;
  DebitCredit side = DebitCredit::Debit;
};

inline constexpr DebitCredit D = DebitCredit::Debit;
inline constexpr DebitCredit C = DebitCredit::Credit;

inline Date day(std::string_view text) {
  return *parse_date(text);
}
inline Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

inline Transaction booking(std::string_view date, std::vector<L> lines, std::string journal = "MEM",
                           std::string company = "acme") {
  Transaction t;
  t.company_id = std::move(company);
  t.journal_id = std::move(journal);
  t.description = "booking";
  t.fiscal_year = static_cast<int>(day(date).year());
  t.period_number = static_cast<std::uint8_t>(static_cast<unsigned>(day(date).month()));
  t.date = day(date);
  std::int64_t nr = 1;
  for (auto& entry : lines) {
    TransactionLine line;
    line.line_nr = nr++;
    line.account_id = std::move(entry.account);
    line.effective_date = t.date;
    line.description = "line " + std::to_string(line.line_nr);
    line.amount = dec(entry.amount);
    line.debit_credit = entry.side;
    t.lines.push_back(std::move(line));
  }
  return t;
}

class BookingsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    for (const char* company : {"acme", "other"}) {
      ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {company}));
    }
  }

  ledger::Books storage() { return ledger::Books(pool_); }

  // Stores the booking without validation; its new number.
  std::int64_t store(const Transaction& t) {
    auto id = storage().insert_transaction(t);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }

  std::int64_t count(std::string_view sql, const storage::Params& params = {}) {
    auto n = pool().fetch_int(sql, params);
    EXPECT_TRUE(n) << n.error().message();
    return n.value_or(-1);
  }
};

}  // namespace mendavor::bookings
