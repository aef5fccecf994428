// The scenario store on a migrated database: the guard of the table copy, the period totals of a
// copy and the comparison's totals.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "companies/scenario_store.h"
#include "storage/company_batches.h"
#include "support/books.h"
#include "support/migrated_database.h"
#include "support/period_totals_recount.h"
#include "support/relation_totals_recount.h"

namespace mendavor::companies {
namespace {

using ScenarioStoreTest = testing::MigratedDatabaseTest;

// The guard compares the whole table name with the list and refuses with an error that repeats the
// name as given. A table name cannot be bound as an SQL parameter, so this comparison is what
// decides which names may reach a statement.
TEST_F(ScenarioStoreTest, TheCopyTakesOnlyTheListedTablesAndNeedsACompanyColumn) {
  auto picture = pool().acquire();
  ASSERT_TRUE(picture);
  auto writes = storage::BatchedWrites::begin(pool(), "x", storage::LineTotals::folded);
  ASSERT_TRUE(writes);
  auto outside = copy_tenant_table(*picture, *writes, "users", "default", "x");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().text(), "copy_tenant_table: 'users' niet in scenario-whitelist");
  // The name begins with a listed table and goes on with a quote and a comment sign; a match on
  // the beginning alone would let it through.
  auto quoted = copy_tenant_table(*picture, *writes, "settings\" --", "default", "x");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().text(), "copy_tenant_table: 'settings\" --' niet in scenario-whitelist");
}

TEST_F(ScenarioStoreTest, TotalsCountTheBaseAmountAndAnUnreadableAmountAsNothing) {
  // The credit of 50.00 has a base amount of 45.00, and that is what counts. `abc` adds nothing to
  // the costs, so the result is 45.00 - 0 = 45.00. The bank line has no base amount and counts
  // with its own 45.00.
  testing::Books(pool(), "acme")
      .account("1100")
      .account("4000", "ProfitLoss")
      .account("8000", "ProfitLoss")
      .book(2026,
            {{"8000", "50.00", "Credit", std::nullopt, "45.00"}, {"4000", "abc", "Debit"}, {"1100", "45.00", "Debit"}});
  auto totals = compute_scenario_totals(pool(), "acme", "Acme");
  ASSERT_TRUE(totals) << totals.error().message();
  EXPECT_EQ(totals->net_result.to_string(), "45.00");
  EXPECT_EQ(totals->total_assets.to_string(), "45.00");
  // Nothing was added on this side, so the text is a bare `0` without decimals.
  EXPECT_EQ(totals->total_liabilities.to_string(), "0");
  // Bookings are counted, not lines: the three lines above are one booking.
  EXPECT_EQ(totals->transaction_count, 1);

  // A company without any books gives zeros, not an error.
  auto empty = compute_scenario_totals(pool(), "beta", "Beta");
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::tie(empty->net_result, empty->total_assets, empty->total_liabilities, empty->transaction_count),
            std::make_tuple(Decimal(), Decimal(), Decimal(), std::int64_t{0}));
  EXPECT_EQ(empty->net_result.to_string(), "0");
}

// The copy takes the parent's period totals over instead of adding up its lines again: they hold
// for the copy's lines, and the parent's stay as they were.
TEST_F(ScenarioStoreTest, AScenarioHasThePeriodTotalsOfItsLines) {
  // Two accounts in two periods make the four totals expected below. The amounts differ in form on
  // purpose of the comparison: `50.00` against `50`, and `1.005` with a fraction of a cent.
  testing::Books(pool(), "acme")
      .account("1100")
      .account("8000", "ProfitLoss")
      .book(2026, {{"8000", "50.00", "Credit"}, {"1100", "50", "Debit"}})
      .book(2026, {{"8000", "1.005", "Credit"}, {"1100", "1.005", "Debit"}}, {.period = 2});
  NewScenario scenario{.id = "acme__scn_1", .name = "Acme — plan", .parent_id = "acme", .label = "plan"};
  // This call takes the id, name and label ready made, where create_scenario works them out from
  // the parent, the label and the clock.
  ASSERT_TRUE(create_scenario_company(pool(), scenario));
  for (std::string_view company : {"acme", "acme__scn_1"}) {
    // The query recounts the totals from the lines and returns the rows that differ from the kept
    // ones, so no rows means that they agree.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM ({})", testing::kPeriodTotalsDifferences), {company}), 0)
        << company;
    EXPECT_EQ(count("SELECT COUNT(*) FROM period_account_totals WHERE company_id = ?1", {company}), 4) << company;
  }
  // No total may still be waiting to be worked out when the call returns.
  EXPECT_EQ(count("SELECT COUNT(*) FROM period_account_totals_deferred"), 0);
}

// The copy's bookings are counted by review status as the parent's are, though their insert
// triggers stood aside.
TEST_F(ScenarioStoreTest, AScenarioHasTheReviewCountsOfItsBookings) {
  testing::Books(pool(), "acme")
      .account("1100")
      .account("8000", "ProfitLoss")
      .book(2026, {{"8000", "50.00", "Credit"}, {"1100", "50", "Debit"}})
      .book(2026, {{"8000", "5", "Credit"}, {"1100", "5", "Debit"}}, {.period = 2});
  // Approved before the copy, so the two bookings differ in status and the copy has to carry that
  // over to count them alike.
  ASSERT_TRUE(
      pool().execute("UPDATE transactions SET review_status = 'approved' WHERE company_id = 'acme' AND id = 1"));
  NewScenario scenario{.id = "acme__scn_1", .name = "Acme — plan", .parent_id = "acme", .label = "plan"};
  ASSERT_TRUE(create_scenario_company(pool(), scenario));
  for (std::string_view company : {"acme", "acme__scn_1"}) {
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM ({})", testing::kReviewCountsDifferences), {company}), 0)
        << company;
    // The recount alone does not say how much there was to compare; the two rows show that both
    // bookings are in the counts.
    EXPECT_EQ(count("SELECT COUNT(*) FROM booking_review_counts WHERE company_id = ?1", {company}), 2) << company;
  }
}

// A copy of more lines than one batch holds: every batch folds the lines it wrote, once, so the
// totals hold for the copy's lines whatever the amounts and periods, posted or not; no line
// is missed or counted twice where a batch ends.
TEST_F(ScenarioStoreTest, ACopyOfManyBatchesHasThePeriodTotalsOfItsLines) {
  // The seven extra bookings make the bookings spill into a second batch, and the lines, two to a
  // booking, into a third. With batches of 1000 rows that is 1007 bookings and 2014 lines, the
  // last batch holding 14.
  const int bookings = static_cast<int>(storage::batch_rows()) + 7;
  // Period, posting and amount all follow from the booking number i. Booking 10 falls in period 10
  // % 12 + 1 = 11, is not posted because 10 % 5 is 0, and has the amount `10.5` because 10 % 4 is
  // 2. Its two lines carry the same amount, debit on 1100 and credit on 8000.
  ASSERT_TRUE(pool().execute_batch(fmt::format(
      "INSERT INTO companies (id, name) VALUES ('acme', 'Acme');"
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEMO', 'M', 'Memorial');"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('acme', '1100', 'Bank', "
      "'Balance'), ('acme', '8000', 'Omzet', 'ProfitLoss');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "is_posted) SELECT 'acme', i, 'MEMO', 'b', i % 12 + 1, 2026, '2026-01-05', i % 5 <> 0 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) SELECT 'acme', i, nr, CASE nr WHEN 1 THEN '1100' ELSE '8000' END, '2026-01-05', 'r', "
      "CASE i % 4 WHEN 0 THEN '1.005' WHEN 1 THEN '7' ELSE (i % 97) || '.5' END, "
      "CASE nr WHEN 1 THEN 'Debit' ELSE 'Credit' END FROM n, (SELECT 1 AS nr UNION ALL SELECT 2);",
      bookings)));
  NewScenario scenario{.id = "acme__scn_1", .name = "Acme — plan", .parent_id = "acme", .label = "plan"};
  auto copied = create_scenario_company(pool(), scenario);
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme__scn_1'"), 2 * bookings);
  EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM ({})", testing::kPeriodTotalsDifferences), {"acme__scn_1"}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM period_account_totals_deferred"), 0);
  // No company may keep its `unfinished` mark once the copy has succeeded.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE unfinished IS NOT NULL"), 0);
}

TEST_F(ScenarioStoreTest, TwoScenariosStampedInTheSameSecondGetTwoIds) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // Built anew in each round with the same id, and not const: the call writes the id it settled
    // on back into it.
    NewScenario scenario{
        .id = "acme__scn_20261218_101500", .name = "Acme — plan", .parent_id = "acme", .label = "plan"};
    auto copied = create_scenario_company(pool(), scenario);
    ASSERT_TRUE(copied) << copied.error().message();
    // Read after the call, since only then does the field hold the id that was really used, such
    // as the one ending in `_2` in the second round.
    ids.push_back(scenario.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"acme__scn_20261218_101500", "acme__scn_20261218_101500_2",
                                           "acme__scn_20261218_101500_3"}));
}

// The same for the relation totals and the kept open items: the copy's hold for its lines.
TEST_F(ScenarioStoreTest, AScenarioHasTheRelationTotalsAndOpenItemsOfItsLines) {
  // Both lines on 1300 name relation R1 and item F1, so the later credit of 21 lowers the item
  // opened by the debit of 121.00. The lines fall on two days.
  testing::Books(pool(), "acme")
      .account("1300")
      .account("8000", "ProfitLoss")
      .book(2026, {{"1300", "121.00", "Debit", "R1", std::nullopt, "F1"}, {"8000", "121.00", "Credit"}})
      .book(2026, {{"1300", "21", "Credit", "R1", std::nullopt, "F1"}}, {.date = "2026-07-01"});
  NewScenario scenario{.id = "acme__scn_1", .name = "Acme — plan", .parent_id = "acme", .label = "plan"};
  ASSERT_TRUE(create_scenario_company(pool(), scenario));
  for (std::string_view company : {"acme", "acme__scn_1"}) {
    for (std::string_view recount : {testing::kRelationTotalsDifferences, testing::kOpenItemTotalsDifferences}) {
      EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM ({})", recount), {company}), 0) << company;
    }
    // One row for each of the two days on which R1 has a line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM relation_day_totals WHERE company_id = ?1", {company}), 2) << company;
    // The query returns the amount itself, not a number of rows: 121.00 - 21 = 100.00, which is
    // 10000 cents.
    EXPECT_EQ(count("SELECT open_cents FROM open_item_totals WHERE company_id = ?1", {company}), 10000) << company;
  }
}

}  // namespace
}  // namespace mendavor::companies
