// Supplier rules: the normalisation of supplier texts, and the matcher over a company's rules in a
// migrated database.
#include "ocr_client/supplier_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "support/migrated_database.h"

namespace mendavor::ocr_client {
namespace {

TEST(NormalizeSupplierTextTest, KeepsLettersAndDigitsSeparatedBySingleSpaces) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ACME B.V.", "acme b v"},
      {"  Bakkerij   Jansen #1234 ", "bakkerij jansen 1234"},
      {"\u00c9COLE-Caf\u00e9", "\u00c9cole caf\u00e9"},  // non-ASCII letters keep their case
      {"Stra\u00dfe 2\u00bd", "stra\u00dfe 2\u00bd"},
      {"een\ttwee\nen\u00a0drie", "een twee en drie"},
      {"\u2013---\u00a0 ", ""},
      {"", ""},
      {"caf\xff\xfe", "caf"},  // ill-formed bytes are no letters
  };
  for (const auto& [text, normalised] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(normalize_supplier_text(text), normalised);
  }
}

class SupplierRuleMatchTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void rule(std::string_view pattern, std::int64_t times_used, std::string_view last_used = "2024-01-01 00:00:00",
            bool dismissed = false) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id, vat_rate, relation_id, times_used, "
        "last_used_at, dismissed_at) VALUES ('default', ?1, 'acc-' || ?1, 21, 'rel-1', ?2, ?3, ?4)",
        {pattern, times_used, last_used,
         dismissed ? std::optional<std::string>("2024-02-01T00:00:00+00:00") : std::optional<std::string>()}));
  }

  std::optional<SupplierRuleMatch> match(std::optional<std::string> supplier = "Bakkerij Jansen #1234") {
    auto found = match_supplier_rule(pool(), "default", supplier);
    EXPECT_TRUE(found) << found.error().message();
    return found.value_or(std::nullopt);
  }
};

TEST_F(SupplierRuleMatchTest, KindAndConfidence) {
  struct Case {
    std::string_view pattern;
    std::int64_t times_used;
    std::optional<std::string> kind;
    std::string_view confidence;
  };
  const Case cases[] = {
      {"bakkerij jansen 1234", 4, "exact", "medium"},
      {"bakkerij jansen 1234", 5, "exact", "high"},
      {"bakkerij jansen", 9, "substring", "low"},
      {"bakkerij jansen 1234 utrecht", 1, "substring", "low"},
      {"jansen 12", 1, "substring", "low"},  // containment is not bound to words
      {"janssen", 1, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ASSERT_TRUE(pool().execute("DELETE FROM ocr_supplier_rules"));
    rule(c.pattern, c.times_used);
    auto found = match();
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    if (!found) continue;
    EXPECT_EQ(found->match_kind, *c.kind);
    EXPECT_EQ(found->confidence, c.confidence);
    EXPECT_EQ(found->supplier_pattern, c.pattern);
    EXPECT_EQ(found->account_id, "acc-" + std::string(c.pattern));
    EXPECT_EQ(found->vat_rate, std::optional<std::uint8_t>(21));
    EXPECT_EQ(found->relation_id, "rel-1");
    EXPECT_EQ(found->times_used, c.times_used);
  }
}

TEST_F(SupplierRuleMatchTest, TheFirstRuleInUseOrderWinsEvenOverALaterExactOne) {
  rule("bakkerij jansen 1234", 2);
  rule("bakkerij jansen", 9);
  auto found = match();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->supplier_pattern, "bakkerij jansen");
  EXPECT_EQ(found->match_kind, "substring");
  // On equal use, the rule learned last comes first.
  rule("jansen", 9, "2024-06-01 00:00:00");
  EXPECT_EQ(match()->supplier_pattern, "jansen");
}

TEST_F(SupplierRuleMatchTest, DismissedRulesOtherCompaniesAndEmptySuppliersGiveNothing) {
  rule("bakkerij jansen 1234", 7, "2024-01-01 00:00:00", true);
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  ASSERT_TRUE(
      pool().execute("INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id) "
                     "VALUES ('acme', 'bakkerij jansen 1234', '4000')"));
  EXPECT_FALSE(match());
  EXPECT_FALSE(match(std::nullopt));
  EXPECT_FALSE(match("--- !"));
}

TEST_F(SupplierRuleMatchTest, UnreadableRatesCountAsAbsentAndAFailingQueryIsAStorageError) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id, vat_rate) "
                     "VALUES ('default', 'kiosk', '4000', 300)"));
  auto found = match("Kiosk");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->vat_rate, std::nullopt);
  EXPECT_EQ(found->relation_id, std::nullopt);

  ASSERT_TRUE(pool().execute("DROP TABLE ocr_supplier_rules"));
  auto failed = match_supplier_rule(pool(), "default", "Kiosk");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), DomainError::Kind::Storage);
}

}  // namespace
}  // namespace mendavor::ocr_client
