/*
 * Checks which bookings count as private spending, from two sources: words in the booking's
 * description and the names of the ledger accounts it uses. SetUp() fills the accounts, check()
 * builds a booking and runs the check on it without storing it, and the helpers spell out the
 * finding expected for each ground. Whole findings are compared, so a change of severity, key or
 * parameter shows up here.
 */
#include "posting_checks/private_account.h"

#include <gtest/gtest.h>

#include "checks_fixture.h"

namespace mendavor::posting_checks {
namespace {

// The keyword is reported in lower case, not as typed: "Lunch PRIVÉ" gives "privé". The form
// without the accent is a keyword of its own, so "Prive uitgave" gives "prive".
Warning explicit_finding(std::string keyword) {
  return {"private_account", Severity::Critical, "check.private_account.explicit", {{"keyword", std::move(keyword)}}};
}
// A category word is also found inside a longer word: "Waldijk" contains "aldi", and
// "Hotelovernachting" gives "hotel".
Warning category_finding(std::string category) {
  return {"private_account",
          Severity::Warning,
          "check.private_account.suspicious_category",
          {{"category", std::move(category)}}};
}
// The description is the account's own, with its letter case kept, although the words in it are
// matched in any case.
Warning account_finding(std::string id, std::string description) {
  return {"private_account",
          Severity::Info,
          "check.private_account.account_named_private",
          {{"account_id", std::move(id)}, {"account_description", std::move(description)}}};
}

class PrivateAccount : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    account("acme", "1000", "Kas", AccountType::Balance);
    account("acme", "4000", "Kantoorkosten", AccountType::ProfitLoss);
    account("acme", "1800", "Privé opnamen", AccountType::Balance);
    account("acme", "1810", "PERSONAL DRAWINGS", AccountType::Balance);
    // Its private name would add a finding to the cases that book on 4000 if the lookup went by
    // account id without the company.
    account("other", "4000", "Privé", AccountType::Balance);  // another company's account of the same id
  }

  std::vector<Warning> check(std::string description, std::vector<std::string> accounts) {
    std::vector<L> lines;
    for (auto& a : accounts) lines.push_back({std::move(a), "10.00", D});
    return run(PrivateAccountCheck(), booking("2024-03-05", std::move(lines), std::move(description)));
  }
};

// A private word in the description suppresses the category finding: "Privé boodschappen" gives
// the first and not the second. It doesn't suppress the account finding, as "Privé kleding" on
// 1800 shows.
TEST_F(PrivateAccount, FindsPrivateWordsThenAccountsThenCategories) {
  struct Case {
    std::string description;
    std::vector<std::string> accounts;
    // Compared in order, so these lists also fix the sequence of the findings.
    std::vector<Warning> expected;
  };
  const Case cases[] = {
      {"Lunch PRIVÉ", {"4000"}, {explicit_finding("privé")}},
      {"Privé boodschappen", {"4000"}, {explicit_finding("privé")}},
      {"Boodschappen Albert Heijn", {"4000"}, {category_finding("boodschappen")}},
      {"Private lease auto", {"4000"}, {explicit_finding("private")}},
      {"Prive uitgave", {"4000"}, {explicit_finding("prive")}},
      {"Waldijk", {"4000"}, {category_finding("aldi")}},
      {"Hotelovernachting", {"4000"}, {category_finding("hotel")}},
      {"Kantoorartikelen", {"4000", "1000"}, {}},
      {"", {"4000"}, {}},
      {"Opname", {"1800"}, {account_finding("1800", "Privé opnamen")}},
      {"Opname", {"1800", "1800"}, {account_finding("1800", "Privé opnamen")}},  // one finding per account
      {"Nieuwe kleding", {"1800", "4000"}, {account_finding("1800", "Privé opnamen"), category_finding("kleding")}},
      {"Privé kleding", {"1800"}, {explicit_finding("privé"), account_finding("1800", "Privé opnamen")}},
      {"", {"1810"}, {account_finding("1810", "PERSONAL DRAWINGS")}},
      {"Diner", {}, {category_finding("diner")}},  // no lines: no account query
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(check(c.description, c.accounts), c.expected);
  }
}

TEST_F(PrivateAccount, FindsEveryPrivateAccountOfTheBooking) {
  auto warnings = check("Opname", {"1800", "4000", "1810"});
  ASSERT_EQ(warnings.size(), 2u);  // the query has no order; each account comes back once
  // With two warnings in the list and two different findings to be found, these two lookups leave
  // no room for a third, such as one for 4000.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), account_finding("1800", "Privé opnamen")), warnings.end());
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), account_finding("1810", "PERSONAL DRAWINGS")), warnings.end());
}

}  // namespace
}  // namespace mendavor::posting_checks
