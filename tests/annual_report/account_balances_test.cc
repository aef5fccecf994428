// The per-account balances of the annual report's proposals and multi-year figures, read from
// the posted lines of a real database.
#include "annual_report/account_balances.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::annual_report {
namespace {

using mendavor::testing::Books;

class AccountBalancesTest : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(AccountBalancesTest, TheBalanceFoldsShortCutAndWithoutAListShowOnlyWhatHasLines) {
  Books books(pool());
  books.book(2023, {{"8000", "1.005", "Credit"}, {"1000", "1", "Debit"}, {"1000", "0.005", "Debit"}});
  books.book(2024, {{"8000", "2", "Credit"}, {"1000", "2", "Debit"}});
  const std::vector<std::string> none;
  EXPECT_TRUE(sum_account_balances(pool(), "default", 2023, none)->empty());
  const std::int32_t no_years[1] = {};
  EXPECT_TRUE(sum_account_balances_by_year(pool(), "default", std::span(no_years, 0), std::nullopt)->empty());

  auto all = sum_account_balances(pool(), "default", 2023, std::nullopt);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  EXPECT_EQ(all->at("8000").to_string(), "-1.005");
  EXPECT_EQ(all->at("1000").to_string(), "1.005");
  const std::int32_t years[] = {2022, 2023, 2024};
  ASSERT_TRUE(
      pool().execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                     "effective_date, description, amount, debit_credit) "
                     "VALUES ('default', 2, 9, '4000', '2024-01-01', 'r', 'x', 'Debit')"));
  auto by_year = sum_account_balances_by_year(pool(), "default", years, std::nullopt);
  ASSERT_TRUE(by_year);
  EXPECT_EQ(by_year->size(), 3u);
  EXPECT_EQ(by_year->at("8000").size(), 2u);  // 2023 and 2024, not 2022
  EXPECT_EQ(by_year->at("8000").at(2024).to_string(), "-2");
  EXPECT_EQ(by_year->at("4000").at(2024).to_string(), "0");  // an amount that does not read counts 0
}

}  // namespace
}  // namespace mendavor::annual_report
