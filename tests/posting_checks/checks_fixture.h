// A migrated temporary database with the companies "acme" and "other", and a compact way to write
// bookings for the posting-check tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ledger/books.h"
#include "posting_checks/posting_check.h"
#include "storage/pool.h"
#include "support/migrated_database.h"

namespace mendavor::posting_checks {

// One booking line: account, amount, side, and optionally a relation and an invoice reference.
struct L {
  std::string account;
  std::string amount;
  DebitCredit side = DebitCredit::Debit;
  std::optional<std::string> relation;
  std::optional<std::string> invoice;
};

inline constexpr DebitCredit D = DebitCredit::Debit;
inline constexpr DebitCredit C = DebitCredit::Credit;

class ChecksTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    for (const char* company : {"acme", "other"}) {
      ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {company}));
    }
  }

  static Date day(std::string_view text) { return *parse_date(text); }
  // The day `days` after `text` as "%Y-%m-%d".
  static std::string shift(std::string_view text, int days) { return format_date(add_days(day(text), days)); }

  static Transaction booking(std::string_view date, std::vector<L> lines, std::string description = "booking",
                             std::string company = "acme") {
    Transaction t;
    t.company_id = std::move(company);
    t.journal_id = "MEM";
    t.description = std::move(description);
    t.fiscal_year = static_cast<int>(day(date).year());
    t.period_number = static_cast<std::uint8_t>(static_cast<unsigned>(day(date).month()));
    t.date = day(date);
    std::int64_t nr = 1;
    for (auto& entry : lines) {
      TransactionLine line;
      line.line_nr = nr++;
      line.account_id = std::move(entry.account);
      line.effective_date = t.date;
      line.description = "line";
      line.amount = *Decimal::parse(entry.amount);
      line.debit_credit = entry.side;
      line.relation_id = std::move(entry.relation);
      line.invoice_ref = std::move(entry.invoice);
      t.lines.push_back(std::move(line));
    }
    return t;
  }

  // Stores the booking as booking creation does (no validation); its new number.
  std::int64_t store(const Transaction& t) {
    auto id = ledger::Books(pool_).insert_transaction(t);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }

  void account(std::string_view company, std::string_view id, std::string_view description, AccountType type) {
    ASSERT_TRUE(ledger::Books(pool_).insert_ledger_account(
        {std::string(company), std::string(id), std::string(description), type, {}, {}}));
  }

  std::vector<Warning> run(const PostingCheck& check, const Transaction& t, std::optional<std::int64_t> id = {}) {
    return check.run(CheckContext{pool(), t.company_id, t, id});
  }

  // Stores the booking, then runs the check on it as booking creation does.
  std::vector<Warning> store_and_run(const PostingCheck& check, const Transaction& t) {
    return run(check, t, store(t));
  }
};

// The message keys of the findings, in order.
inline std::vector<std::string> keys(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.message_key);
  return out;
}

}  // namespace mendavor::posting_checks
