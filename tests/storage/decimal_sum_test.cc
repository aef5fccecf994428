// decimal_sum on a pooled connection: exact sums with their scale, the sign argument, what adds
// nothing, FILTER, and a sum that leaves the decimal range failing its statement.
#include "storage/decimal_sum.h"

#include <gtest/gtest.h>

#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::storage {
namespace {

class DecimalSumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = ledger::open_books("sqlite::memory:");
    ASSERT_TRUE(storage) << storage.error().message();
    storage_ = std::move(*storage);
    ASSERT_TRUE(pool().execute_batch("CREATE TABLE v (k TEXT, amount, sign)"));
  }
  Pool& pool() { return storage_->pool(); }

  // The sum over the rows `values` ("('a', '0.10', 1), ...") of `expression`.
  std::string sum(std::string_view values, std::string_view expression = "decimal_sum(amount, sign)") {
    EXPECT_TRUE(pool().execute("DELETE FROM v"));
    if (!values.empty()) {
      EXPECT_TRUE(pool().execute_batch(fmt::format("INSERT INTO v VALUES {}", values)));
    }
    auto row = pool().fetch_one(fmt::format("SELECT {} AS s FROM v", expression));
    if (!row) return "error: " + row.error().text();
    return row->lenient_text("s").value_or("<null>");
  }

  std::optional<ledger::Books> storage_;
};

TEST_F(DecimalSumTest, AddsTheAmountTextsExactlyWithTheirScale) {
  struct Case {
    std::string_view values;
    std::string_view sum;
  };
  const Case cases[] = {
      {"('a', '0.10', 1), ('a', '0.20', 1)", "0.30"},  // not 0.30000000000000004
      {"('a', '100.00', 1), ('a', '0.5', -1)", "99.50"},
      {"('a', '1234.56', 1)", "1234.56"},
      {"('a', ' 7.25 ', 1), ('a', 3, 1), ('a', 2.5, -1)", "7.75"},
      // Sign 0 or NULL, and a NULL amount, add nothing; a text that is no decimal counts as 0.
      {"('a', '5.00', 0), ('a', '6.00', NULL), ('a', NULL, 1), ('a', 'abc', 1)", "0"},
      {"('a', '5.00', 1), ('a', '5.00', -1)", "0.00"},
      {"", "0"},
      {"('a', '-12.5', 1), ('a', '-0.25', -7)", "-12.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(sum(c.values), c.sum);
  }
}

TEST_F(DecimalSumTest, FilterAndGroupingGiveOneExactSumPerGroupAndColumn) {
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO v VALUES ('a', '0.10', 1), ('a', '0.20', 1), ('b', '1', 1), "
                           "('b', '2.000', -1)"));
  auto rows = pool().fetch_all(
      "SELECT k, decimal_sum(amount, sign) FILTER (WHERE amount < '0.15') AS low, decimal_sum(1, 1) AS n "
      "FROM v GROUP BY k ORDER BY k");
  ASSERT_TRUE(rows) << rows.error().text();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].lenient_text("low"), "0.10");
  EXPECT_EQ((*rows)[0].lenient_text("n"), "2");
  EXPECT_EQ((*rows)[1].lenient_text("low"), "0");  // no row of b passes the filter
  EXPECT_EQ((*rows)[1].lenient_text("n"), "2");
}

TEST_F(DecimalSumTest, ASumBeyondTheDecimalRangeFailsItsStatement) {
  EXPECT_EQ(sum("('a', '79228162514264337593543950335', 1), ('a', '1', 1)"),
            "error: error returned from database: (code: 1) decimal_sum: the sum leaves the decimal range");
  EXPECT_EQ(sum("('a', '79228162514264337593543950335', 1), ('a', '1', -1)"), "79228162514264337593543950334");
}

}  // namespace
}  // namespace mendavor::storage
