// Books written straight into a test database: ledger accounts, relations and bookings with their
// lines, without checks or numbering, for tests of what reads the books.
//
//   Books books(pool(), "acme");
//   books.account("1000").account("8000", "ProfitLoss", "Omzet");
//   books.book(2024, {{"1000", "121.00", "Debit"}, {"8000", "121.00", "Credit"}});
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/pool.h"

namespace mendavor::testing {

struct BookLine {
  std::string account;
  std::string amount;
  std::string side;  // "Debit" or "Credit"
  std::optional<std::string> relation = std::nullopt;
  std::optional<std::string> base_amount = std::nullopt;
  std::optional<std::string> invoice_ref = std::nullopt;
};

struct BookingOptions {
  int period = 1;
  bool posted = true;
  std::string journal = "MEMO";
  std::optional<std::string> date = std::nullopt;  // the booking's and its lines' date; else 15 June
};

class Books {
 public:
  // The company gets its `companies` row (named after its id) when it has none.
  explicit Books(storage::Pool& pool, std::string company = "default") : pool_(pool), company_(std::move(company)) {
    EXPECT_TRUE(pool_.execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?1)", {company_}));
  }

  Books& account(std::string_view id, std::string_view type = "Balance",
                 std::optional<std::string> category = std::nullopt) {
    EXPECT_TRUE(
        pool_.execute("INSERT INTO ledger_accounts (company_id, id, description, account_type, category) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)",
                      {company_, id, "Rekening " + std::string(id), type, category}));
    return *this;
  }

  Books& relation(std::string_view id, std::string_view name) {
    EXPECT_TRUE(
        pool_.execute("INSERT INTO relations (company_id, id, name) VALUES (?1, ?2, ?3)", {company_, id, name}));
    return *this;
  }

  // One booking of fiscal year `year` with its lines, numbered after the previous one.
  Books& book(std::int32_t year, const std::vector<BookLine>& lines, const BookingOptions& options = {}) {
    const std::int64_t id = ++last_id_;
    const std::string date = options.date.value_or(std::to_string(year) + "-06-15");
    EXPECT_TRUE(
        pool_.execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                      "fiscal_year, date, is_posted) VALUES (?1, ?2, ?3, 'Boeking', ?4, ?5, ?6, ?7)",
                      {company_, id, options.journal, options.period, year, date, options.posted ? 1 : 0}));
    std::int64_t nr = 0;
    for (const BookLine& line : lines) {
      EXPECT_TRUE(pool_.execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, relation_id, base_amount, invoice_ref) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'Regel', ?6, ?7, ?8, ?9, ?10)",
          {company_, id, ++nr, line.account, date, line.amount, line.side, line.relation, line.base_amount,
           line.invoice_ref}));
    }
    return *this;
  }

 private:
  storage::Pool& pool_;
  std::string company_;
  std::int64_t last_id_ = 0;
};

}  // namespace mendavor::testing
