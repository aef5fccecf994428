// A what-if scenario copied from its company and deleted again, called on the store: every table
// of the books copied whole with the scenario's company row and audit entry, a failing copy that
// leaves nothing behind, and a deletion that takes every row the scenario held and nothing of its
// parent.
#include <gtest/gtest.h>

#include <chrono>

#include "companies/scenario_store.h"
#include "core/clock.h"
#include "scenario_books.h"
#include "storage/audit_log.h"
#include "storage/scenario_tables.h"
#include "support/migrated_database.h"
#include "support/user_rows.h"

namespace mendavor::companies::testing {
namespace {

using namespace std::chrono;

// The scenarios here are made and deleted through the store's own calls on a freshly filled set of
// books. SetUp names the parent company, stops the clock and fills the tables; each test then
// compares row counts, or the list of tables holding a company's rows, before and after a call.
// The stopped clock gives the first scenario of `default` the id kScenario, which the SQL checks
// and the helper for gathered rows rely on.
class ScenarioChangesTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  // The base SetUp comes first, because every statement after it works on pool(). The company gets
  // its name here since a scenario's name is built from it.
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("UPDATE companies SET name = 'Mijn Administratie' WHERE id = 'default'"));
    // The time must be set before a scenario is created: 14:07:09 on 5 March 2026 becomes both the
    // `20260305_140709` in the id and the `scenario_created_at` text.
    clock::set_for_testing(clock::TimePoint(sys_days{2026y / March / 5} + 14h + 7min + 9s));
    fill_the_books(pool());
  }
  // The set time is not tied to the fixture object, so it is cleared here; otherwise a later test
  // in the same process would run at this moment too.
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  // Parent, note and user are fixed and only the label varies. The Result is handed back unchecked
  // so that a test can expect a refusal as well as a scenario.
  Result<CreatedScenario> create(std::string_view label) {
    return create_scenario(pool(), {"default", label, std::nullopt, "user-admin"});
  }
};

TEST_F(ScenarioChangesTest, CopiesEveryTableOfTheBooksIntoANewScenarioCompany) {
  // The spaces around the label must be gone from the label and from the name made of it.
  auto created = create("  Investering 2027 ");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->scenario.id, kScenario);
  EXPECT_EQ(created->scenario.name, "Mijn Administratie — Investering 2027");
  EXPECT_EQ(created->scenario.label, "Investering 2027");
  EXPECT_EQ(created->copied.size(), 15u);

  // Each table: as many rows as the parent, equal in every column but the company.
  for (std::string_view table : storage::SCENARIO_TABLES) {
    SCOPED_TRACE(table);
    const std::int64_t parent_rows =
        count(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE company_id = 'default'", table));
    // A table empty in the parent would pass the comparisons below with 0 equal to 0, so each must
    // hold at least one row. A table added to SCENARIO_TABLES therefore needs a row in
    // fill_the_books.
    EXPECT_GT(parent_rows, 0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE company_id = ?1", table), {kScenario}), parent_rows);
    // The column list is read from the schema, so a new column is compared without a change here.
    // `company_id` is left out as the one column that has to differ.
    auto listed = pool().fetch_one(
        "SELECT group_concat('\"' || name || '\"', ', ') AS cols FROM pragma_table_info(?1) WHERE name <> 'company_id'",
        {table});
    ASSERT_TRUE(listed);
    const std::string columns = listed->lenient_text("cols").value_or("");
    // EXCEPT leaves the parent rows that have no equal in the copy, with NULLs counted as equal: a
    // single altered amount leaves one row. It works in one direction and drops duplicates, so
    // extra rows in the copy are caught by the row count above.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM (SELECT {0} FROM \"{1}\" WHERE company_id = 'default' EXCEPT "
                                "SELECT {0} FROM \"{1}\" WHERE company_id = ?1)",
                                columns, table),
                    {kScenario}),
              0);
  }

  auto company = pool().fetch_one(
      "SELECT tax_ident, city, parent_company_id, is_scenario, scenario_label, scenario_note, scenario_created_at, "
      "scenario_created_by FROM companies WHERE id = ?1",
      {kScenario});
  ASSERT_TRUE(company);
  EXPECT_EQ(company->lenient_text("tax_ident"), "NL001");
  EXPECT_EQ(company->lenient_text("city"), "Utrecht");
  EXPECT_EQ(company->lenient_text("parent_company_id"), "default");
  EXPECT_EQ(company->lenient_int64("is_scenario"), 1);
  EXPECT_EQ(company->lenient_text("scenario_label"), "Investering 2027");
  // No note was given, and that is stored as NULL, not as an empty text.
  EXPECT_EQ(company->lenient_text("scenario_note"), std::nullopt);
  EXPECT_EQ(company->lenient_text("scenario_created_at"), "2026-03-05T14:07:09+00:00");
  EXPECT_EQ(company->lenient_text("scenario_created_by"), "user-admin");

  // The entry stands under the parent's company id, with the scenario as its entity.
  auto audit = pool().fetch_one(
      "SELECT details FROM audit_log WHERE company_id = 'default' AND action = 'scenario_create' AND entity_type = "
      "'company' AND entity_id = ?1",
      {kScenario});
  ASSERT_TRUE(audit);
  // Each table is listed as name:rows, in copy order. The settings count is left open, while
  // sequences must show its one row.
  EXPECT_TRUE(audit->lenient_text("details")->starts_with(R"(label='Investering 2027' tables=["settings:)"))
      << *audit->lenient_text("details");
  EXPECT_TRUE(audit->lenient_text("details")->ends_with(R"(, "sequences:1"])")) << *audit->lenient_text("details");
}

TEST_F(ScenarioChangesTest, RefusedCreationsLeaveNothingBehind) {
  ASSERT_TRUE(create("Eerste"));
  // Counted after the first scenario is made, so the total includes it and only the refused calls
  // can change it.
  const std::int64_t before = all_rows(pool());
  auto blank = create("   ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "error.scenario.empty_label");
  auto of_a_scenario = create_scenario(pool(), {std::string(kScenario), "Nog een", std::nullopt, "user-admin"});
  ASSERT_FALSE(of_a_scenario);
  EXPECT_EQ(of_a_scenario.error().text(), "error.scenario.parent_is_scenario");
  auto unknown = create_scenario(pool(), {"nope", "Plan", std::nullopt, "user-admin"});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(all_rows(pool()), before);

  // The same parent in the same second: the second scenario gets its own id, not a refusal.
  auto second = create("Tweede");
  ASSERT_TRUE(second) << second.error().message();
  // The clock stands still, so `Tweede` is stamped like `Eerste` and is told apart by the suffix.
  EXPECT_EQ(second->scenario.id, std::string(kScenario) + "_2");
}

TEST_F(ScenarioChangesTest, AFailingTableCopyRollsBackTheCompanyAndEveryCopiedRow) {
  // The trigger lets the parent's lines be and refuses those of any other company, so the copy
  // fails partway. Its message holds `|` and `&`, the signs that separate the parts of an error
  // text.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER test_refuse_copy BEFORE INSERT ON transaction_lines WHEN NEW.company_id <> 'default' "
      "BEGIN SELECT RAISE(ABORT, 'no room | for this & that'); END;"));
  const std::int64_t before = all_rows(pool());
  auto refused = create("Plan");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
  EXPECT_TRUE(refused.error().text().starts_with("error.scenario.copy_failed|table=transaction_lines&detail="))
      << refused.error().text();
  // `|` has become `;` and `&` has become `+`, so the detail cannot be read as further parameters
  // of the error.
  EXPECT_TRUE(refused.error().text().contains("no room ; for this + that")) << refused.error().text();
  EXPECT_EQ(all_rows(pool()), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE is_scenario = 1"), 0);
}

TEST_F(ScenarioChangesTest, DeletesTheScenarioWithEveryRowItHeldAndLeavesTheParentAlone) {
  ASSERT_TRUE(create("Plan"));
  // Rows the scenario gathered while it lived, outside the fifteen copied tables.
  add_rows_gathered_by_scenario(pool());
  mendavor::testing::add_listed_company(pool(), mendavor::testing::insert_user_row(pool(), "admin"), kScenario);
  // Taken after all the setup. Creating the scenario already left an audit entry under `default`,
  // so the entry written by the deletion adds no table to this list.
  const std::vector<std::string> parent_tables = tables_holding(pool(), "default");
  const std::int64_t parent_lines = count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'default'");

  ASSERT_TRUE(delete_scenario_company(pool(), kScenario, "default", "user=Some(\"user-admin\")"));
  // This covers audit_log too: nothing was logged under the scenario's own id here.
  EXPECT_EQ(tables_holding(pool(), kScenario), std::vector<std::string>{}) << "tables keep rows of the scenario";
  // The row in companies is found by `id`, not by a `company_id` column, so it needs a check of
  // its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = ?1", {kScenario}), 0);
  EXPECT_EQ(tables_holding(pool(), "default"), parent_tables);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'default'"), parent_lines);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'default' AND action = 'scenario_delete' AND "
                  "entity_type = 'company' AND entity_id = ?1 AND details = 'user=Some(\"user-admin\")'",
                  {kScenario}),
            1);
}

// The scenario's audit trail outlives it, and so does the number beside a page of it.
TEST_F(ScenarioChangesTest, ADeletedScenariosAuditTrailKeepsItsNumber) {
  ASSERT_TRUE(create("Plan"));
  storage::insert_audit_log(pool(), kScenario, "bulk_edit", "transaction", "1");
  ASSERT_TRUE(delete_scenario_company(pool(), kScenario, "default", "user=Some(\"user-admin\")"));
  auto counted = storage::count_audit_entries(pool(), kScenario, {});
  ASSERT_TRUE(counted) << counted.error().message();
  EXPECT_EQ(*counted, 1);
  // The literal 1 checks the number and this checks the rows: a kept number whose entry had been
  // deleted would fail here.
  EXPECT_EQ(*counted, count("SELECT COUNT(*) FROM audit_log WHERE company_id = ?1", {kScenario}));
}

TEST_F(ScenarioChangesTest, AFailingDeleteKeepsEveryRowOfTheScenario) {
  ASSERT_TRUE(create("Plan"));
  // The abort undoes only the refused statement by itself; rows already deleted from other tables
  // come back only if the whole deletion is undone.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER test_refuse_delete BEFORE DELETE ON transactions BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  const std::vector<std::string> held = tables_holding(pool(), kScenario);
  const std::int64_t before = all_rows(pool());
  auto refused = delete_scenario_company(pool(), kScenario, "default", "user=None");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Storage)) << refused.error().message();
  // An equal total also means that no `scenario_delete` entry stays behind for a deletion that did
  // not happen.
  EXPECT_EQ(all_rows(pool()), before);
  EXPECT_EQ(tables_holding(pool(), kScenario), held);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = ?1", {kScenario}), 1);
}

}  // namespace
}  // namespace mendavor::companies::testing
