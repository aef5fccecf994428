// A migrated, seeded database with the companies `default`, `acme` and `beta` (each with its
// system groups and a memorial journal `MEMO`), for the tests of the master-data changes: the
// rows a change writes, the approval rules that gate it, the booking lines that keep a relation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "approvals/approval_engine.h"
#include "ledger/books.h"
#include "support/approval_rules.h"
#include "support/seeded_database.h"

namespace mendavor::master_data::testing {

// Booking lines of `company` in its journal `MEMO` naming `relation_id`, one booking each, numbered
// from 1; shared with the relation routes' tests in tests/api/.
inline void add_lines_naming(storage::Pool& pool, std::string_view company, std::string_view relation_id, int count) {
  for (int id = 1; id <= count; ++id) {
    ASSERT_TRUE(pool.execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES (?1, ?2, 'MEMO', 'Boeking', 1, 2025, '2025-01-15')",
        {company, id}));
    ASSERT_TRUE(pool.execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit, relation_id) VALUES (?1, ?2, 1, '1300', '2025-01-15', 'Regel', "
        "'10.00', 'Debit', ?3)",
        {company, id, relation_id}));
  }
}

class MasterDataTest : public mendavor::testing::SeededDatabaseTest {
 protected:
  void SetUp() override {
    SeededDatabaseTest::SetUp();
    ASSERT_TRUE(
        pool().execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES "
                       "('default', 'MEMO', 'Memoriaal', 'Memorial'), ('acme', 'MEMO', 'Memoriaal', 'Memorial'), "
                       "('beta', 'MEMO', 'Memoriaal', 'Memorial')"));
  }

  ledger::Books storage() { return ledger::Books(pool_); }

  // An enabled approval rule of `acme` on changes of relations (`operation` or "any").
  void rule(std::string_view id, std::string_view operation, std::string_view mode) {
    mendavor::testing::add_entity_change_rule(pool(), "acme", id, "relation", operation, mode);
  }

  void lines_naming(std::string_view company, std::string_view relation_id, int count) {
    add_lines_naming(pool(), company, relation_id, count);
  }

  // A requester who sends no mail (no master key).
  static approvals::Requester requester(std::string_view user_id) { return {std::string(user_id), nullptr}; }
};

}  // namespace mendavor::master_data::testing
