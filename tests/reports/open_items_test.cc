// The debtors and creditors lists on a real database: the account pattern, what counts (up to the
// year's end, in base amounts), the netting per relation and the order of the relations.
#include "reports/open_items.h"

#include <gtest/gtest.h>

#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::Books;

class OpenItemsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  // "R1 Bakker 121.00/30.5/90.50" per item, then "total ...".
  static std::vector<std::string> shown(const OpenItems& report) {
    std::vector<std::string> out;
    for (const OpenItem& item : report.items) {
      out.push_back(fmt::format("{} {} {}/{}/{}", item.relation_id, item.relation_name.value_or("-"), item.debit,
                                item.credit, item.balance));
    }
    out.push_back(fmt::format("total {}", report.total_open));
    return out;
  }
};

TEST_F(OpenItemsTest, DebtorsNetEachRelationsLinesOnTheMatchingAccounts) {
  Books books(pool(), "acme");
  books.relation("R1", "Bakker").relation("R9", "Smit");
  books.book(2024, {{"1300", "121.00", "Debit", "R1"}, {"8000", "121.00", "Credit"}});
  books.book(2024, {{"1300", "30.5", "Credit", "R1", "99"}});  // its base amount, as the trial balance
  books.book(2024, {{"13000", "5", "Debit", "R10"}});          // no relations row
  books.book(2024, {{"1301", "10", "Debit", "R9"}, {"1301", "25", "Credit", "R9"}});     // an overpayment
  books.book(2024, {{"1300", "40", "Debit", "R2"}, {"1300", "40.00", "Credit", "R2"}});  // settled: left out
  books.book(2024, {{"1310", "70", "Debit", "R3"}});                                     // 1310 does not match 130%
  books.book(2024, {{"1300", "80", "Debit"}});                                           // no relation
  books.book(2024, {{"1300", "90", "Debit", "R4"}}, {.posted = false});
  books.book(2023, {{"1300", "60", "Debit", "R5"}});                                // still open at the end of 2024
  books.book(2025, {{"1300", "70", "Debit", "R5"}});                                // later: left out
  books.book(2024, {{"1300", "x", "Debit", "R6"}, {"1300", "1", "Credit", "R6"}});  // x counts as zero
  Books(pool(), "beta").book(2024, {{"1300", "50", "Debit", "R1"}});

  auto debtors = debtors_report(pool(), "acme", 2024);
  ASSERT_TRUE(debtors) << debtors.error().message();
  EXPECT_EQ(kind_name(debtors->kind), "debtors");
  EXPECT_EQ(debtors->fiscal_year, 2024);
  // Relation ids in byte order: R10 before R9.
  EXPECT_EQ(shown(*debtors), (std::vector<std::string>{"R1 Bakker 121.00/99/22.00", "R10 - 5/0/5", "R5 - 60/0/60",
                                                       "R6 - 0/1/-1", "R9 Smit 10/25/-15", "total 71.00"}));
}

TEST_F(OpenItemsTest, CreditorsTurnTheSignAndEachCompanyMayChooseItsPattern) {
  Books books(pool(), "acme");
  books.book(2024, {{"1600", "100", "Credit", "L1"}, {"1600", "40", "Debit", "L1"}});
  books.book(2024, {{"4400", "70", "Credit", "L2"}});
  books.book(2024, {{"1600", "5", "Debit", "L3"}});  // paid too much
  auto creditors = creditors_report(pool(), "acme", 2024);
  ASSERT_TRUE(creditors);
  EXPECT_EQ(shown(*creditors), (std::vector<std::string>{"L1 - 40/100/60", "L3 - 5/0/-5", "total 55"}));

  // The company's own row wins over company default's; `_` and `%` are the pattern's wildcards.
  set("creditor_account_pattern", "1600");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO settings (company_id, key, value) VALUES ('acme', 'creditor_account_pattern', '44_0')"));
  EXPECT_EQ(shown(*creditors_report(pool(), "acme", 2024)), (std::vector<std::string>{"L2 - 0/70/70", "total 70"}));
  EXPECT_EQ(shown(*creditors_report(pool(), "other", 2024)), (std::vector<std::string>{"total 0"}));
}

}  // namespace
}  // namespace mendavor::reports
