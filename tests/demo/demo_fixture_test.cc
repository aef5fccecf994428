// The demo fixture's own checks, apart from the route that writes it.
#include <gtest/gtest.h>

#include "demo/demo_fixture.h"

namespace mendavor::demo {
namespace {

TEST(DemoFixtureTest, ADayThatDoesNotExistIsRefused) {
  ledger::Books none(nullptr);
  const DemoLine lines[] = {{"1000", "1.00", std::nullopt, DebitCredit::Debit, std::nullopt}};
  auto refused = insert_demo_transaction(none, "acme", "MEMO", "x", lines, 2026, 2, 30);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DomainError::validation("invalid demo date 2026-2-30"));
}

}  // namespace
}  // namespace mendavor::demo
