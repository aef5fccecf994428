// A ledger account's create, update and delete through the approval gate, called directly: the
// rows each writes or keeps, the account checks and when they run, and what a held change and its
// approval requests record.
#include <gtest/gtest.h>

#include <regex>

#include "json/record.h"
#include "master_data/ledger_account_admin.h"
#include "master_data_fixture.h"
#include "records/domain_records.h"

namespace mendavor::master_data::testing {
namespace {

// Fields not set here keep their defaults. The type matters only to tests that pass one; the rest
// work with a balance account.
LedgerAccount account_of(std::string_view company, std::string_view id, std::string_view description,
                         AccountType type = AccountType::Balance) {
  LedgerAccount account;
  account.company_id = std::string(company);
  account.id = std::string(id);
  account.description = std::string(description);
  account.account_type = type;
  return account;
}

// The helpers prepare and read rows through the pool, while the changes under test go through the
// admin functions with the fixture's storage. Rules and rows must be in place before the change is
// asked for, since the gate decides during that call.
class LedgerAccountAdminTest : public MasterDataTest {
 protected:
  // The row is inserted with plain SQL and so passes no gate: it leaves no pending change even
  // when a rule for the company exists. A failing ASSERT ends only this helper, not the test that
  // called it.
  void stored(std::string_view company, std::string_view id, std::string_view description = "Kas") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?3, 'Balance')",
        {company, id, description}));
  }
  // Booking lines of `company` on `account_id`, one booking each.
  void lines_on(std::string_view company, std::string_view account_id, int count) {
    // Booking ids start at 1 on every call, so a second call for the same company would use the
    // same ids again. Each booking has one line, which makes count the number of lines on the
    // account.
    for (int id = 1; id <= count; ++id) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
          "VALUES (?1, ?2, 'MEMO', 'Boeking', 1, 2025, '2025-01-15')",
          {company, id}));
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES (?1, ?2, 1, ?3, '2025-01-15', 'Regel', '10.00', 'Debit')",
          {company, id, account_id}));
    }
  }
  // The entity type is a parameter, so this also writes rules for other records, such as the
  // journal rule that must not match an account.
  void account_rule(std::string_view company, std::string_view id, std::string_view entity_type,
                    std::string_view operation, std::string_view mode) {
    mendavor::testing::add_entity_change_rule(pool(), company, id, entity_type, operation, mode);
  }

  // The result has two levels: an error means the change was refused, while a value says through
  // its held flag whether it waits for approval or was made.
  Result<approvals::GatedChange> create(const LedgerAccount& account) {
    return create_ledger_account(storage(), account, requester("clerk"));
  }
  Result<approvals::GatedChange> update(const LedgerAccount& account) {
    return update_ledger_account(storage(), account, requester("clerk"));
  }
  // The delete takes a whole account, so description and type are filled in with fixed values and
  // not read from the stored row.
  Result<approvals::GatedChange> remove(std::string_view company, std::string_view id) {
    return delete_ledger_account(storage(), account_of(company, id, "Kas"), requester("clerk"));
  }

  // A failed query and an absent row both come back as nullopt, so a test that expects nullopt
  // does not tell them apart.
  std::optional<std::string> description_of(std::string_view company, std::string_view id) {
    auto row = pool().fetch_optional("SELECT description FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                                     {company, id});
    if (!row || !*row) return std::nullopt;
    return (*row)->lenient_text("description");
  }
  std::int64_t accounts_of(std::string_view company) {
    return count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = ?1", {company});
  }
  // This counts every company and every status, so 0 means that nothing was held and nothing was
  // recorded as applied either.
  std::int64_t pending_changes() { return count("SELECT COUNT(*) FROM pending_changes"); }
};

TEST_F(LedgerAccountAdminTest, WithoutARuleEachChangeIsMadeAtOnceAndRecordsNothing) {
  // The id is stored as given, blanks included.
  auto created = create(account_of("acme", " 1000 ", "Kas"));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_FALSE(created->held);
  EXPECT_EQ(description_of("acme", " 1000 "), "Kas");

  auto updated = update(account_of("acme", " 1000 ", "Kas en bank", AccountType::ProfitLoss));
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_FALSE(updated->held);
  EXPECT_EQ(description_of("acme", " 1000 "), "Kas en bank");

  // An update of an id the company does not have changes and creates nothing.
  ASSERT_TRUE(update(account_of("acme", "9999", "Nieuw")));
  EXPECT_EQ(description_of("acme", "9999"), std::nullopt);

  auto deleted = remove("acme", " 1000 ");
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_FALSE(deleted->held);
  EXPECT_EQ(description_of("acme", " 1000 "), std::nullopt);
  // One check at the end covers the create, both updates and the delete.
  EXPECT_EQ(pending_changes(), 0);
}

TEST_F(LedgerAccountAdminTest, RefusedCreatesWriteNothing) {
  stored("acme", "1000");
  // The blank test goes beyond ASCII: a no-break space with a tab and an ideographic space count
  // as empty too. With both fields blank the id is reported, so it is checked before the
  // description. Account 1000 was stored above, which makes the last case a duplicate.
  const std::pair<LedgerAccount, DomainError> cases[] = {
      {account_of("acme", "   ", "Kas"), DomainError::validation("Account ID cannot be empty")},
      {account_of("acme", "\u00a0\t", "Kas"), DomainError::validation("Account ID cannot be empty")},
      {account_of("acme", "   ", "  "), DomainError::validation("Account ID cannot be empty")},
      {account_of("acme", "2000", " \u3000 "), DomainError::validation("Account description cannot be empty")},
      {account_of("acme", "1000", "Kas"), DomainError::already_exists("LedgerAccount", "1000")},
  };
  for (const auto& [account, error] : cases) {
    auto refused = create(account);
    ASSERT_FALSE(refused) << account.id;
    EXPECT_EQ(refused.error(), error) << refused.error().message();
  }
  // The one account left is the row stored at the start.
  EXPECT_EQ(accounts_of("acme"), 1);
  EXPECT_EQ(description_of("acme", "1000"), "Kas");
}

TEST_F(LedgerAccountAdminTest, ADeleteIsRefusedWhileBookingLinesUseTheAccount) {
  stored("acme", "1000");
  // Three bookings of one line each give the 3 in the expected message.
  lines_on("acme", "1000", 3);
  auto refused = remove("acme", "1000");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
  EXPECT_EQ(refused.error().text(), "Cannot delete account '1000': 3 transaction lines reference it");
  EXPECT_EQ(description_of("acme", "1000"), "Kas");
}

TEST_F(LedgerAccountAdminTest, AHardRuleHoldsTheCreateAndRecordsTheChangeAndItsRequest) {
  account_rule("acme", "r-hard", "ledger_account", "create", "hard");
  const LedgerAccount account = account_of("acme", "1000", "Kas");
  // The admin function is called directly because the create helper always asks as "clerk", and
  // the requester recorded with the change is checked below.
  auto held = create_ledger_account(storage(), account, requester("user-clerk"));
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_TRUE(held->held);
  // This refers into held, which has to outlive every use of id.
  const std::string& id = held->pending_change_id;
  EXPECT_TRUE(std::regex_match(id, std::regex("pc_[0-9a-f]{32}"))) << id;
  EXPECT_EQ(description_of("acme", "1000"), std::nullopt);

  // The first dereference takes the query's result unchecked; whether a row was found is asserted
  // on the next line.
  auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {id});
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->lenient_text("company_id"), "acme");
  EXPECT_EQ(change->lenient_text("entity_type"), "ledger_account");
  EXPECT_EQ(change->lenient_text("operation"), "create");
  // A held create has no entity id, as no such record exists yet; the account's id is found only
  // in the payload. A held delete does fill this column.
  EXPECT_EQ(change->lenient_text("entity_id"), std::nullopt);
  EXPECT_EQ(change->lenient_text("requested_by"), "user-clerk");
  EXPECT_EQ(change->lenient_text("status"), "pending");
  // The payload is the account exactly as the JSON writer puts it, so a change in that form shows
  // up here.
  EXPECT_EQ(change->lenient_text("payload_json"), json::write_to_string(account));

  auto request = *pool().fetch_optional("SELECT * FROM approval_requests WHERE pending_change_id = ?1", {id});
  ASSERT_TRUE(request.has_value());
  EXPECT_TRUE(std::regex_match(*request->lenient_text("id"), std::regex("apr_[0-9a-f]{32}")));
  // The request belongs to no booking, so its transaction id is 0 and the pending change id is
  // what ties it to the change.
  EXPECT_EQ(request->lenient_int64("transaction_id"), 0);
  EXPECT_EQ(request->lenient_text("rule_id"), "r-hard");
  EXPECT_EQ(request->lenient_text("mode"), "hard");
  EXPECT_EQ(request->lenient_text("required_group_id"), "grp-controllers");
  EXPECT_EQ(request->lenient_text("status"), "pending");
}

TEST_F(LedgerAccountAdminTest, AHeldDeleteNamesTheAccountAndGetsOneRequestPerRule) {
  stored("acme", "1000");
  // Both rules match a delete, one through "any" and one by its own name. The hard one is enough
  // to hold the change, and the soft one still gets its request.
  account_rule("acme", "r-soft", "ledger_account", "any", "soft");
  account_rule("acme", "r-hard", "ledger_account", "delete", "hard");
  auto held = remove("acme", "1000");
  ASSERT_TRUE(held) << held.error().message();
  ASSERT_TRUE(held->held);
  EXPECT_EQ(description_of("acme", "1000"), "Kas");

  auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {held->pending_change_id});
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->lenient_text("operation"), "delete");
  EXPECT_EQ(change->lenient_text("entity_id"), "1000");
  EXPECT_EQ(change->lenient_text("status"), "pending");
  // Sorting by rule id puts r-hard before r-soft, which fixes the positions read below.
  auto requests =
      *pool().fetch_all("SELECT rule_id, mode FROM approval_requests WHERE pending_change_id = ?1 ORDER BY rule_id",
                        {held->pending_change_id});
  // This has to stop the test on a wrong count, as the rows are then read by index.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].lenient_text("mode"), "hard");
  EXPECT_EQ(requests[1].lenient_text("mode"), "soft");
}

TEST_F(LedgerAccountAdminTest, ASoftRuleRecordsTheChangeAsAppliedAndLetsItThrough) {
  // The rule already exists when the account is stored; the plain insert passes no gate, so the
  // counts below see only the update.
  account_rule("acme", "r-soft", "ledger_account", "update", "soft");
  stored("acme", "1000");
  auto updated = update(account_of("acme", "1000", "Kasgeld"));
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_FALSE(updated->held);
  EXPECT_EQ(description_of("acme", "1000"), "Kasgeld");
  // The update went through at once, so its record is written as applied and not as pending.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied' AND operation = 'update' "
                  "AND entity_id = '1000'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND transaction_id = 0"), 1);
}

TEST_F(LedgerAccountAdminTest, RulesThatDoNotMatchLeaveTheCreateAlone) {
  // Each rule here misses on one point: disabled, another entity type, another operation, another
  // company. This one uses the shared function directly because account_rule has no argument for
  // the enabled flag.
  mendavor::testing::add_entity_change_rule(pool(), "acme", "r-disabled", "ledger_account", "any", "hard",
                                            "grp-controllers", /*enabled=*/false);
  account_rule("acme", "r-journal", "journal", "create", "hard");
  account_rule("acme", "r-update", "ledger_account", "update", "hard");
  account_rule("beta", "r-other-company", "ledger_account", "any", "hard");
  auto created = create(account_of("acme", "1000", "Kas"));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_FALSE(created->held);
  EXPECT_EQ(description_of("acme", "1000"), "Kas");
  EXPECT_EQ(pending_changes(), 0);
}

// What the direct path would refuse is for the approver to see.
TEST_F(LedgerAccountAdminTest, AHardRuleHoldsTheChangeBeforeTheAccountChecks) {
  account_rule("acme", "r-hard", "ledger_account", "any", "hard");
  stored("acme", "1000");
  lines_on("acme", "1000", 1);
  // Without the rule these would be refused for a blank id, an existing id and a booking line on
  // the account. The initializers run in order, so all three changes have been asked for before
  // the first is checked.
  const Result<approvals::GatedChange> held[] = {
      create(account_of("acme", "   ", "Kas")),
      create(account_of("acme", "1000", "Kas")),
      remove("acme", "1000"),
  };
  for (const auto& outcome : held) {
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_TRUE(outcome->held);
  }
  // Each call leaves a change of its own, also where two of them concern the same account.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'pending'"), 3);
  EXPECT_EQ(accounts_of("acme"), 1);
  EXPECT_EQ(description_of("acme", "1000"), "Kas");
}

// The requests cannot be written: whether the change may go is unknown.
TEST_F(LedgerAccountAdminTest, AFailingGateRefusesTheChangeAndLeavesNothing) {
  // A soft rule lets a change through, yet its request must still be written. That makes it the
  // case where a failed write could be overlooked and the change made anyway.
  account_rule("acme", "r-soft", "ledger_account", "any", "soft");
  stored("acme", "1000");
  ASSERT_TRUE(pool().execute_batch("DROP TABLE approval_requests"));
  // All three calls run before any check, so the checks after the loop see what is left of them
  // together.
  const std::pair<Result<approvals::GatedChange>, std::string_view> failed[] = {
      {create(account_of("acme", "2000", "Bank")), "approval gate for ledger_account create: "},
      {update(account_of("acme", "1000", "Gewijzigd")), "approval gate for ledger_account update: "},
      {remove("acme", "1000"), "approval gate for ledger_account delete: "},
  };
  for (const auto& [outcome, start] : failed) {
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is(DomainError::Kind::Storage)) << outcome.error().message();
    // Only the start is compared; it names the entity type and the operation, and what follows is
    // left open.
    EXPECT_TRUE(outcome.error().text().starts_with(start)) << outcome.error().text();
  }
  EXPECT_EQ(description_of("acme", "2000"), std::nullopt);
  EXPECT_EQ(description_of("acme", "1000"), "Kas");
  // No pending change may stay behind without its request, so a failing gate must leave this table
  // as empty as it was.
  EXPECT_EQ(pending_changes(), 0);
}

}  // namespace
}  // namespace mendavor::master_data::testing
