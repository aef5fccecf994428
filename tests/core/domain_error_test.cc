/*
 * Checks domain errors built by their named factories: the message shown for each, the stored
 * parts, and equality. message() puts a fixed lead before most texts, while text() and entity()
 * give back what the factory was handed.
 */
#include "core/domain_error.h"

#include <gtest/gtest.h>

namespace mendavor {
namespace {

// Reads the result unchecked, so pass only literals that parse.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

TEST(DomainError, DisplayTexts) {
  struct Case {
    DomainError error;
    std::string_view text;
  };
  // Amounts keep their written scale, so 100.00 stands beside 99.5. Year and period print as
  // given, even -5 and 255. An internal error shows its bare text, and its causes stay out of the
  // message.
  const Case cases[] = {
      {DomainError::not_found("Transaction", "42"), "Not found: Transaction with id '42'"},
      {DomainError::already_exists("Journal", "MEM"), "Already exists: Journal with id 'MEM'"},
      {DomainError::validation("bad"), "Validation error: bad"},
      {DomainError::period_closed(2024, 3), "Period 3 of year 2024 is closed - no mutations allowed"},
      {DomainError::period_closed(-5, 255), "Period 255 of year -5 is closed - no mutations allowed"},
      {DomainError::not_balanced(dec("100.00"), dec("99.5")), "Transaction not balanced: debit 100.00 != credit 99.5"},
      {DomainError::auth_failed("error.auth.no_session"), "Authentication failed: error.auth.no_session"},
      {DomainError::access_denied("x"), "Access denied: x"},
      {DomainError::rate_limited("x"), "Too many requests: x"},
      {DomainError::storage("disk I/O error"), "Storage error: disk I/O error"},
      {DomainError::import_error("x"), "Import error: x"},
      {DomainError::export_error("x"), "Export error: x"},
      {DomainError::internal("boom", {"cause"}), "boom"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(DomainError, KindsFollowTheVariantOrder) {
  EXPECT_EQ(DomainError::validation("x").kind(), DomainError::Kind::Validation);
  EXPECT_EQ(DomainError::internal("x").kind(), DomainError::Kind::Internal);
  // The same kind of error has the message "Too many requests: ..." above; text() leaves that lead
  // out.
  EXPECT_EQ(DomainError::rate_limited("slow down").text(), "slow down");
  EXPECT_EQ(DomainError::not_found("A", "1").entity(), "A");
  EXPECT_EQ(DomainError::internal("x", {"a", "b"}).causes().size(), 2u);
  EXPECT_EQ(DomainError::storage("a"), DomainError::storage("a"));
  // The text alone does not make two errors equal; the kind counts too.
  EXPECT_FALSE(DomainError::storage("a") == DomainError::import_error("a"));
}

}  // namespace
}  // namespace mendavor
