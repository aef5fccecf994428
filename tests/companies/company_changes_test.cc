// A company's creation through the approval gate of `default`, its workflow status and its purge,
// called directly: the rows each writes, keeps or removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "companies_fixture.h"
#include "storage/company_batches.h"
#include "storage/company_rows.h"
#include "support/approval_rules.h"
#include "support/user_rows.h"

namespace mendavor::companies::testing {
namespace {

// Follows a company from creation to removal by calling the store functions directly and counting
// rows afterwards. A creation passes the approval rules of default, whatever the new company's id,
// and ends as created, held back or refused. A held creation is still a successful result, so
// callers must look at held before they assume the company exists. The purge tests have a fixture
// of their own with rows in acme and beta, and compare beta's rows before and after.
class CompanyChangesTest : public CompaniesTest {
 protected:
  Result<approvals::GatedChange> create(std::string_view id, std::string_view name) {
    // The year and the requesting user are the same for each creation, so the tests vary just the
    // id and the name.
    return create_company_through_gate(pool(), id, name, 2025, {"user-admin", nullptr});
  }
};

TEST_F(CompanyChangesTest, CreatesTheCompanyWithItsGroupsAndTheYearsPeriods) {
  auto created = create("nieuw", "Nieuw BV");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_FALSE(created->held);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'nieuw' AND name = 'Nieuw BV'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'nieuw' AND fiscal_year = 2025"), 12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE company_id = 'nieuw' AND is_system = 1"), 5);
  EXPECT_GT(count("SELECT COUNT(*) FROM group_permissions WHERE company_id = 'nieuw'"), 0);
  // Without a matching rule the gate leaves no trace: the company is created and no change is
  // recorded.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);
}

TEST_F(CompanyChangesTest, AnExistingIdIsRefusedAndKeepsItsName) {
  // Creates acme without the gate, so that its name is known. The counts are taken after this
  // call, and a row added by the refused attempt below would change them.
  ASSERT_TRUE(create_company(pool(), "acme", "Acme", 2025));
  const auto periods = count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'acme'");
  const auto groups = count("SELECT COUNT(*) FROM groups WHERE company_id = 'acme'");
  auto taken = create("acme", "Acme BV");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().is(DomainError::Kind::AlreadyExists));
  EXPECT_EQ(taken.error().entity(), "Company");
  EXPECT_EQ(taken.error().id(), "acme");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme' AND name = 'Acme'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'acme'"), periods);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE company_id = 'acme'"), groups);
}

TEST_F(CompanyChangesTest, RefusedCreationsWriteNothing) {
  // One blank field is enough for a refusal, and the ideographic space counts as blank too. An id
  // of two spaces gets this message and not the one for an invalid id, so the blank check comes
  // first.
  const std::pair<std::string_view, std::string_view> blank[] = {{"  ", "X"}, {"x", "\u3000\t"}, {"", ""}};
  // White space at either end and control characters inside make an id invalid. It is refused and
  // not trimmed, so " acme2" does not quietly become acme2.
  const std::string_view unaddressable[] = {" acme2", "acme2\u00a0", "ac\u0001me", "ac\u0085me", "ac\tme"};
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  // A failed ASSERT leaves just this lambda, so the remaining ids are still tried, and the trace
  // tells which id a failure belongs to.
  auto refused_as = [&](std::string_view id, std::string_view name, std::string_view text) {
    SCOPED_TRACE(id);
    auto refused = create(id, name);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refused.error().text(), text);
  };
  for (const auto& [id, name] : blank) refused_as(id, name, "error.company.id_name_required");
  for (std::string_view id : unaddressable) refused_as(id, "X", "error.company.invalid_id");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);
  // The count runs over all companies and can be zero because the seeded ones have no periods
  // either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods"), 0);
}

TEST_F(CompanyChangesTest, AHardRuleOfDefaultHoldsTheCreationBack) {
  // Four rules, of which two apply: r-hard for creating and r-soft for any operation. r-off is
  // switched off below and r-acme belongs to another company, though both are hard rules for
  // creating a company.
  mendavor::testing::add_entity_change_rule(pool(), "default", "r-hard", "company", "create", "hard", "grp");
  mendavor::testing::add_entity_change_rule(pool(), "default", "r-soft", "company", "any", "soft", "grp");
  mendavor::testing::add_entity_change_rule(pool(), "default", "r-off", "company", "create", "hard", "grp");
  mendavor::testing::add_entity_change_rule(pool(), "acme", "r-acme", "company", "create", "hard", "grp");
  ASSERT_TRUE(pool().execute("UPDATE approval_rules SET enabled = 0 WHERE id = 'r-off'"));

  auto held = create("nieuw", "Nieuw BV");
  ASSERT_TRUE(held) << held.error().message();
  // One hard rule among the matching ones is enough to hold the creation back, even with a soft
  // rule beside it.
  EXPECT_TRUE(held->held);
  EXPECT_TRUE(std::regex_match(held->pending_change_id, std::regex("pc_[0-9a-f]{32}"))) << held->pending_change_id;
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'nieuw'"), 0);
  // The company does not exist yet, so the change has no entity id and its data lives in the
  // payload alone. The change is filed under default, where the approvers' rules are.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM pending_changes WHERE company_id = 'default' AND entity_type = 'company' "
            "AND operation = 'create' AND entity_id IS NULL AND status = 'pending' "
            "AND payload_json = '{\"id\":\"nieuw\",\"name\":\"Nieuw BV\"}' AND requested_by = 'user-admin' AND id = ?1",
            {held->pending_change_id}),
      1);
  // Each matching rule gets its own request, the soft one included. The transaction id is 0
  // because the request concerns a change and not a booking.
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE company_id = 'default' AND transaction_id = 0 "
                  "AND status = 'pending' AND rule_id IN ('r-hard', 'r-soft')"),
            2);
  // The total without conditions is also 2, which shows that neither r-off nor r-acme led to a
  // request.
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests"), 2);

  // Soft rules only: created at once, the change recorded as applied.
  ASSERT_TRUE(pool().execute("UPDATE approval_rules SET enabled = 0 WHERE id = 'r-hard'"));
  auto soft = create("zacht", "Zacht BV");
  ASSERT_TRUE(soft) << soft.error().message();
  EXPECT_FALSE(soft->held);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'zacht' AND name = 'Zacht BV'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied' AND payload_json = "
                  "'{\"id\":\"zacht\",\"name\":\"Zacht BV\"}'"),
            1);
}

TEST_F(CompanyChangesTest, AFailingApprovalGateRefusesTheCreation) {
  // A soft rule would let the creation through at once. The refusal below therefore comes from the
  // failure to store the request and not from the rule.
  mendavor::testing::add_entity_change_rule(pool(), "default", "r-soft", "company", "create", "soft", "grp");
  ASSERT_TRUE(pool().execute("DROP TABLE approval_requests"));
  auto refused = create("nieuw", "Nieuw BV");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Storage));
  EXPECT_TRUE(refused.error().text().starts_with("approval gate for company create: ")) << refused.error().text();
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'nieuw'"), 0);
  // The pending change does not stay behind when its request cannot be stored, so nobody is left
  // with a change that has nothing to approve.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);
}

TEST_F(CompanyChangesTest, TheWorkflowStatusIsWrittenWithWhenAndWhoAndANoteOrNone) {
  // An old note is put in place first, so the check below can tell a note that is cleared from one
  // that was empty all along.
  ASSERT_TRUE(pool().execute("UPDATE companies SET workflow_note = 'oud' WHERE id = 'acme'"));
  auto set = set_workflow_status(pool(), "acme", {"in_progress", "2025-01-15T12:00:00+00:00", "user-admin", {}});
  ASSERT_TRUE(set) << set.error().message();
  // The outer result tells whether the database call worked, the inner value whether the company
  // was found. An unknown company is therefore a success holding false, as the end of this test
  // shows.
  EXPECT_TRUE(*set);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme' AND workflow_status = 'in_progress' "
                  "AND workflow_status_at = '2025-01-15T12:00:00+00:00' AND workflow_status_by = 'user-admin' "
                  "AND workflow_note IS NULL"),
            1);

  ASSERT_TRUE(set_workflow_status(pool(), "acme", {"closed", "2025-01-16T12:00:00+00:00", "user-admin", "klaar"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme' AND workflow_status = 'closed' "
                  "AND workflow_note = 'klaar'"),
            1);

  auto unknown = set_workflow_status(pool(), "nope", {"closed", "2025-01-16T12:00:00+00:00", "user-admin", {}});
  ASSERT_TRUE(unknown) << unknown.error().message();
  EXPECT_FALSE(*unknown);
  // Companies other than acme keep the status 'active', so neither the updates nor the call for an
  // unknown id reached them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE workflow_status <> 'active' AND id <> 'acme'"), 0);
}

class PurgeTest : public CompaniesTest {
 protected:
  void SetUp() override {
    CompaniesTest::SetUp();
    ASSERT_TRUE(pool().execute_batch(std::string(kPurgedRows)));
    // Links a user to acme, so that the purge also has a row in user_companies to remove.
    mendavor::testing::add_listed_company(pool(), mendavor::testing::insert_user_row(pool(), "klant"), "acme");
  }
};

TEST_F(PurgeTest, RemovesEveryRowOfTheCompanyAndNoOtherCompanys) {
  // Taken before the purge as the measure for beta. Beta has a relation and a booking numbered
  // like acme's, so a delete that matched on the id without the company would lower this count.
  const std::int64_t beta_rows = rows_of(pool(), "beta");
  auto purged = purge_company(pool(), "acme");
  ASSERT_TRUE(purged) << purged.error().message();
  EXPECT_EQ(purged->relations, 3);
  EXPECT_EQ(purged->transactions, 2);
  EXPECT_TRUE(purged->scenarios.empty());
  // The line count is reported under its label in a list of label and number pairs: 2 bookings of
  // 2 lines each make 4.
  const std::pair<std::string_view, std::int64_t> lines{"boekingsregels", 4};
  EXPECT_NE(std::ranges::find(purged->counts, lines), purged->counts.end());
  // rows_of includes the companies row, so zero means that the company itself is gone along with
  // its data.
  EXPECT_EQ(rows_of(pool(), "acme"), 0);
  EXPECT_EQ(rows_of(pool(), "beta"), beta_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE company_id = 'acme'"), 0);

  // The id is free again: a new company under it starts empty.
  ASSERT_TRUE(create_company(pool(), "acme", "Nieuw Acme", 2025));
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE company_id = 'acme'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE company_id = 'acme'"), 0);
}

// The purge goes in batches: one that fails leaves the company hidden from every reader, and the
// next start deletes the rest.
TEST_F(PurgeTest, AFailingDeleteLeavesTheCompanyHiddenUntilTheNextStartDeletesTheRest) {
  // The trigger aborts any delete from time_entries. Acme has one time entry, so its purge is
  // certain to hit the trigger and fail.
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER keep_time BEFORE DELETE ON time_entries BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  const std::int64_t beta_rows = rows_of(pool(), "beta");
  auto failed = purge_company(pool(), "acme");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(DomainError::Kind::Storage)) << failed.error().message();
  // The company already counts as absent although some of its rows are still stored, so no reader
  // works with half a company.
  EXPECT_FALSE(*storage::company_exists(pool(), "acme"));
  auto listed = list_companies(pool());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(std::ranges::none_of(*listed, [](const CompanyListItem& c) { return c.id == "acme"; }));

  // The trigger has to go first, or the second attempt would fail on the same row.
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER keep_time"));
  auto deleted = storage::delete_unfinished_companies(pool());
  ASSERT_TRUE(deleted) << deleted.error().message();
  // The answer names the companies whose deletion was finished now. Beta is not among them, so an
  // ordinary company is not taken for an unfinished one.
  EXPECT_EQ(*deleted, std::vector<std::string>{"acme"});
  EXPECT_EQ(rows_of(pool(), "acme"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme'"), 0);
  EXPECT_EQ(rows_of(pool(), "beta"), beta_rows);
}

}  // namespace
}  // namespace mendavor::companies::testing
