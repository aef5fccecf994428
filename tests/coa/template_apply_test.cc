// Applying a template to a company: what is created, what is skipped, and that a failure leaves
// nothing behind.
#include "coa/template_apply.h"

#include <gtest/gtest.h>

#include "coa/template_catalogue.h"
#include "support/migrated_database.h"

namespace mendavor::coa {
namespace {

class TemplateApplyTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('nieuw', 'Nieuw')"));
  }

  std::int64_t count(std::string_view table, std::string_view company = "nieuw") {
    auto n = pool().fetch_int(fmt::format("SELECT COUNT(*) FROM {} WHERE company_id = ?1", table), {company});
    EXPECT_TRUE(n);
    return n.value_or(-1);
  }

  static Template small_template() {
    Template t;
    t.id = "klein";
    t.accounts = {{"1000", {"Kas", "Cash", {}, {}}, "Balance", "21in", {}, "Liquide middelen"},
                  {"8000", {"Omzet", {}, {}, {}}, "ProfitLoss", {}, "RGS1", {}}};
    t.journals = {{"MEMO", "Memoriaal", "Memorial"}, {"BANK", "Bank", "Bank"}};
    t.default_widgets = {"stats"};
    return t;
  }
};

TEST_F(TemplateApplyTest, ZzpTemplateCreatesItsAccountsAndJournalsOnce) {
  auto zzp = find_template(std::nullopt, "zzp-dienst");
  ASSERT_TRUE(zzp);
  auto first = apply_template(pool(), "nieuw", *zzp, std::nullopt);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, (ApplyResult{39, 0, 4, 0, 4, 0, zzp->default_widgets}));
  EXPECT_EQ(count("ledger_accounts"), 39);
  EXPECT_EQ(count("journals"), 4);

  auto second = apply_template(pool(), "nieuw", *zzp, std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (ApplyResult{0, 39, 0, 4, 0, 4, zzp->default_widgets}));
  EXPECT_EQ(count("ledger_accounts"), 39);
}

TEST_F(TemplateApplyTest, StoresTheDutchDescriptionAndTheTemplateTexts) {
  ASSERT_TRUE(apply_template(pool(), "nieuw", small_template(), std::nullopt));
  auto row = pool().fetch_one(
      "SELECT description, account_type, category, rgs_code FROM ledger_accounts WHERE company_id = 'nieuw' "
      "AND id = '1000'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("description").value(), "Kas");
  EXPECT_EQ(row->text("category").value(), "Liquide middelen");
  EXPECT_EQ(row->optional_text("rgs_code").value(), std::nullopt);
  auto other = pool().fetch_one("SELECT category, rgs_code FROM ledger_accounts WHERE id = '8000'");
  EXPECT_EQ(other->optional_text("category").value(), std::nullopt);
  EXPECT_EQ(other->text("rgs_code").value(), "RGS1");
}

TEST_F(TemplateApplyTest, SelectionLimitsAccountsButNeverJournals) {
  struct Case {
    std::optional<std::vector<std::string>> selection;
    std::uint64_t accounts;
  };
  const Case cases[] = {
      {std::nullopt, 2},
      {std::vector<std::string>{}, 0},
      {std::vector<std::string>{"8000", "8000", "9999"}, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pool().execute("DELETE FROM ledger_accounts WHERE company_id = 'nieuw'"));
    ASSERT_TRUE(pool().execute("DELETE FROM journals WHERE company_id = 'nieuw'"));
    auto result = apply_template(pool(), "nieuw", small_template(), c.selection);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accounts_created, c.accounts);
    EXPECT_EQ(result->accounts_skipped_existing, 0u);
    EXPECT_EQ(result->journals_created, 2u);
  }
}

TEST_F(TemplateApplyTest, ExistingRowsAndRepeatedIdsAreSkippedUnchanged) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('nieuw', '1000', 'Eigen kas', "
      "'Balance')"));
  Template t = small_template();
  t.accounts.push_back(t.accounts[1]);
  auto result = apply_template(pool(), "nieuw", t, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->accounts_created, 1u);
  EXPECT_EQ(result->accounts_skipped_existing, 2u);
  EXPECT_EQ(pool().fetch_one("SELECT description FROM ledger_accounts WHERE id = '1000'")->text("description").value(),
            "Eigen kas");
}

TEST_F(TemplateApplyTest, AFailureRollsBackEverythingOfTheCall) {
  Template lower_case = small_template();
  lower_case.accounts[1].account_type = "balance";  // the table's check refuses it after two journals
  auto refused = apply_template(pool(), "nieuw", lower_case, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation)) << refused.error().message();
  EXPECT_EQ(count("journals"), 0);
  EXPECT_EQ(count("ledger_accounts"), 0);

  auto unknown_company = apply_template(pool(), "geen", small_template(), std::nullopt);
  ASSERT_FALSE(unknown_company);
  EXPECT_NE(unknown_company.error().text().find("company_id does not reference an existing company"),
            std::string::npos);

  // Nothing to insert: nothing fails, even for a company that does not exist.
  Template empty;
  auto nothing = apply_template(pool(), "geen", empty, std::vector<std::string>{});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, ApplyResult{});
}

}  // namespace
}  // namespace mendavor::coa
