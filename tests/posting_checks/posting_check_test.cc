// The switches of the posting checks, the registry's order and the run loop.
#include "posting_checks/posting_check.h"

#include <gtest/gtest.h>

#include "checks_fixture.h"
#include "posting_checks/duplicate_invoice.h"
#include "posting_checks/outlier_amount.h"
#include "posting_checks/private_account.h"

namespace mendavor::posting_checks {
namespace {

// Letter case and surrounding white space don't matter, but the whole remaining text must be one
// of the words: "y" and "tru e" get the fallback.
TEST(ParseBoolSetting, ReadsTheEightWordsAndFallsBackOnAnythingElse) {
  struct Case {
    std::string_view text;
    // The opposite of `expected` for the recognised words, so that a right answer can't come from
    // the fallback: "Off" with fallback true must give false. For other texts the two are equal.
    bool fallback;
    bool expected;
  };
  const Case cases[] = {
      {"true", false, true},
      {"1", false, true},
      {"  YES  ", false, true},
      {"On", false, true},
      {"\tTRUE\n", false, true},
      {"false", true, false},
      {"0", true, false},
      {"Off", true, false},
      {"NO", true, false},
      {"enabled", true, true},
      {"enabled", false, false},
      {"", true, true},
      {"", false, false},
      {"   ", false, false},
      {"y", true, true},
      {"tru e", false, false},
      {"\u00a0off\u3000", true, false},  // Unicode white space is trimmed too
      {"ON\u200b", false, false},        // a zero-width space is no white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_bool_setting(c.text, c.fallback), c.expected) << '"' << c.text << "\" fallback " << c.fallback;
  }
}

// Keeps the order of the list, so one comparison covers both which checks are on and where they
// stand.
std::vector<std::string_view> names(const std::vector<std::unique_ptr<PostingCheck>>& checks) {
  std::vector<std::string_view> out;
  for (const auto& check : checks) out.push_back(check->name());
  return out;
}

TEST(EnabledChecks, KeepsTheFixedOrderAndTheMasterSwitchWins) {
  EXPECT_EQ(names(enabled_checks({})), (std::vector<std::string_view>{"duplicate_invoice", "private_account",
                                                                      "vat_rate_consistency", "outlier_amount"}));
  // The four single switches keep their default of on here, and the master switch still empties
  // the list.
  EXPECT_TRUE(enabled_checks({.enabled = false}).empty());
  // Leaving out the first and the third check doesn't move the other two.
  EXPECT_EQ(names(enabled_checks({.duplicate_invoice = false, .vat_rate_consistency = false})),
            (std::vector<std::string_view>{"private_account", "outlier_amount"}));
  EXPECT_TRUE(enabled_checks({false, false, false, false, false}).empty());
}

class PostingChecksConfigTest : public ChecksTest {
 protected:
  // A failed ASSERT returns from put() alone: the failure is recorded and the calling test goes
  // on.
  void put(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }
};

TEST_F(PostingChecksConfigTest, NoRowsMeansEverythingOn) {
  // A default-constructed config has every switch on, as the unchanged list of four checks above
  // shows.
  EXPECT_EQ(read_posting_checks_config(pool(), "acme"), PostingChecksConfig{});
}

TEST_F(PostingChecksConfigTest, TheCompanyRowWinsOverDefaultsAndUnknownWordsMeanOn) {
  put("default", "checks_duplicate_invoice_enabled", "0");
  put("default", "checks_private_account_enabled", "off");
  put("acme", "checks_private_account_enabled", " Yes ");
  // None of the eight words, so this switch takes its fallback, which is on.
  put("acme", "checks_vat_rate_consistency_enabled", "enabled");
  put("acme", "checks_outlier_amount_enabled", "FALSE");
  // The fields are the master switch, duplicate_invoice, private_account, vat_rate_consistency and
  // outlier_amount. For acme the second is off through the default row, the third on because its
  // own " Yes " beats the default "off", the fourth on by fallback, and the last off by its own
  // row.
  EXPECT_EQ(read_posting_checks_config(pool(), "acme"), (PostingChecksConfig{true, false, true, true, false}));
  // A company without rows takes the two default rows and is on for the rest. The rows of acme
  // don't reach it.
  EXPECT_EQ(read_posting_checks_config(pool(), "other"), (PostingChecksConfig{true, false, false, true, true}));
}

TEST_F(PostingChecksConfigTest, MasterOffRunsNoCheck) {
  put("acme", "checks_enabled", "false");
  for (const char* key : {"checks_duplicate_invoice_enabled", "checks_private_account_enabled",
                          "checks_vat_rate_consistency_enabled", "checks_outlier_amount_enabled"}) {
    // With each single switch set to on, the master switch alone can explain the empty result.
    put("acme", key, "true");
  }
  // The word "privé" in the description is enough for a finding, so no history or ledger account
  // is needed.
  auto t = booking("2024-03-05", {{"4000", "10.00", D}}, "Lunch privé");
  auto id = store(t);
  EXPECT_TRUE(
      run_posting_checks(enabled_checks(read_posting_checks_config(pool(), "acme")), {pool(), "acme", t, id}).empty());
  // The same booking with the checks on is flagged, so the empty list above is the switch's doing.
  EXPECT_FALSE(run_posting_checks(enabled_checks({}), {pool(), "acme", t, id}).empty());
}

TEST_F(PostingChecksConfigTest, FindingsComeInCheckOrder) {
  // History for outlier_amount: five earlier amounts of about 100 on 4000 for relation R.
  for (int i = 1; i <= 5; ++i) store(booking(shift("2024-03-05", -i * 10), {{"4000", "100.00", D, "R"}}));
  // An earlier booking of the same invoice for duplicate_invoice.
  auto earlier = store(booking("2024-02-01", {{"1600", "5.00", C, "R", "INV-1"}}));

  // On 4000 the amount is twenty times the median of 100.00, well past the tenfold limit. The 1600
  // line has one earlier amount, 5.00, and that is too few samples for an outlier, so it gives
  // just the duplicate.
  auto t = booking("2024-03-05", {{"4000", "2000.00", D, "R"}, {"1600", "2000.00", C, "R", "INV-1"}});
  // The id from store(t) keeps the booking from being reported as a duplicate of itself.
  auto warnings = run_posting_checks(enabled_checks({}), {pool(), "acme", t, store(t)});
  EXPECT_EQ(keys(warnings),
            (std::vector<std::string>{"check.duplicate_invoice.match", "check.outlier_amount.too_high"}));
  // The matches are the last parameter of a duplicate finding.
  EXPECT_EQ(warnings[0].params.back().value, WarningParamValue(std::vector<std::int64_t>{earlier}));
}

TEST_F(PostingChecksConfigTest, AFailingQueryCostsOnlyItsOwnFindings) {
  // Gives the check two independent grounds: the account's name, which it must query, and
  // "Kleding" in the description, which it has at hand.
  account("acme", "4000", "Privé opnamen", AccountType::Balance);
  auto t = booking("2024-03-05", {{"4000", "10.00", D}}, "Kleding");
  auto id = store(t);
  PrivateAccountCheck check;
  EXPECT_EQ(keys(run(check, t, id)), (std::vector<std::string>{"check.private_account.account_named_private",
                                                               "check.private_account.suspicious_category"}));
  // Comes after account() and the first run, which both need the table. From here on the account
  // lookup fails, and its finding goes while the one from the description stays.
  ASSERT_TRUE(pool().execute("DROP TABLE ledger_accounts"));
  EXPECT_EQ(keys(run_posting_checks(enabled_checks({}), {pool(), "acme", t, id})),
            (std::vector<std::string>{"check.private_account.suspicious_category"}));
}

}  // namespace
}  // namespace mendavor::posting_checks
