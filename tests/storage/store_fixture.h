// A migrated database on a temporary file with two companies, for store tests.
#pragma once

#include <gtest/gtest.h>

#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::storage {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ledger::open_books("sqlite:" + (dir_ / "books.db").string());
    ASSERT_TRUE(opened) << opened.error().message();
    storage_.emplace(*opened);
    migrate(pool());
    for (const char* company : {"default", "acme", "other"}) {
      ASSERT_TRUE(pool().execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?1)", {company}));
    }
  }

  Pool& pool() { return storage_->pool(); }
  const ledger::Books& storage() { return *storage_; }

  static Decimal dec(std::string_view text) { return *Decimal::parse(text); }
  static Date day(std::string_view text) { return *parse_date(text); }

  static TransactionLine line(std::int64_t nr, std::string account, std::string_view amount, DebitCredit side) {
    TransactionLine l;
    l.line_nr = nr;
    l.account_id = std::move(account);
    l.effective_date = day("2024-03-05");
    l.description = "line";
    l.amount = dec(amount);
    l.debit_credit = side;
    return l;
  }

  // A balanced two-line booking of `amount` from 1000 to 8000 in the memorial journal.
  static Transaction booking(std::string company, std::string_view amount = "100.00",
                             std::string_view date = "2024-03-05", std::uint8_t period = 3) {
    Transaction t;
    t.company_id = std::move(company);
    t.journal_id = "MEM";
    t.description = "test booking";
    t.fiscal_year = 2024;
    t.period_number = period;
    t.date = day(date);
    t.lines = {line(1, "1000", amount, DebitCredit::Debit), line(2, "8000", amount, DebitCredit::Credit)};
    return t;
  }

  void add_accounts(std::string_view company) {
    for (auto [id, type] : {std::pair{"1000", AccountType::Balance}, std::pair{"8000", AccountType::ProfitLoss}}) {
      ASSERT_TRUE(
          storage().insert_ledger_account({std::string(company), id, "Account " + std::string(id), type, {}, {}}));
    }
    ASSERT_TRUE(storage().insert_journal({std::string(company), "MEM", "Memoriaal", JournalType::Memorial}));
  }

  std::int64_t count(std::string_view sql, const Params& params = {}) { return *pool().fetch_int(sql, params); }

  testing::TempDir dir_;
  std::optional<ledger::Books> storage_;
};

}  // namespace mendavor::storage
