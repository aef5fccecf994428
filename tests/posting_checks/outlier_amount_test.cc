#include "posting_checks/outlier_amount.h"

#include <gtest/gtest.h>

#include "checks_fixture.h"

namespace mendavor::posting_checks {
namespace {

constexpr std::string_view kDate = "2024-06-15";

class OutlierAmount : public ChecksTest {
 protected:
  // One earlier line of 4000 for relation R per amount, the first 30 days back, then a day apart.
  void history(const std::vector<std::string>& amounts, DebitCredit side = D, std::string company = "acme") {
    int days = 30;
    for (const auto& amount : amounts) {
      // A text that is no decimal is written over a stored line, as only a foreign writer could.
      bool readable = Decimal::parse(amount).has_value();
      auto id =
          store(booking(shift(kDate, -days--), {{"4000", readable ? amount : "1", side, "R"}}, "earlier", company));
      if (!readable) {
        ASSERT_TRUE(
            pool().execute("UPDATE transaction_lines SET amount = ?3 WHERE company_id = ?1 AND transaction_id = ?2",
                           {company, id, amount}));
      }
    }
  }

  std::vector<Warning> check(std::string amount, DebitCredit side = D) {
    return store_and_run(OutlierAmountCheck(), booking(kDate, {{"4000", std::move(amount), side, "R"}}));
  }

  static Warning finding(std::string_view reason, std::string amount, std::string median, std::int64_t samples,
                         std::string suggested) {
    return {"outlier_amount",
            Severity::Warning,
            fmt::format("check.outlier_amount.{}", reason),
            {{"account_id", std::string("4000")},
             {"relation_id", std::string("R")},
             {"amount", std::move(amount)},
             {"median", std::move(median)},
             {"samples", samples},
             {"suggested_amount", std::move(suggested)}}};
  }
};

TEST_F(OutlierAmount, FlagsTenfoldAmountsAgainstTheMedian) {
  const std::vector<std::string> usual = {"100", "100", "110", "120", "130"};
  struct Case {
    std::vector<std::string> history;
    std::string amount;
    std::vector<Warning> expected;
  };
  const Case cases[] = {
      {usual, "1100", {finding("too_high", "1100", "110", 5, "110")}},
      {usual, "1099", {}},
      {usual, "11", {finding("too_low", "11", "110", 5, "110")}},
      {usual, "11.01", {}},
      {usual, "110", {}},
      {{"100", "100", "110", "120"}, "100000", {}},          // four samples are too few
      {{"100", "100", "110", "120", "0.00"}, "100000", {}},  // a zero is no sample
      {{"100", "100", "110", "120", "abc"}, "100000", {}},   // nor is an unreadable amount
      {{"100", "200", "300", "400", "500", "600"}, "4000", {finding("too_high", "4000", "400", 6, "400")}},
      {{"100", "200", "300", "400", "500", "600"}, "3999", {}},  // the upper middle, not 350
      {{"130.00", "100.00", "120.00", "110.00", "100.00"},
       "1234.56",
       {finding("too_high", "1234.56", "110.00", 5, "123.46")}},
      {{"130.00", "100.00", "120.00", "110.00", "100.00"},
       "1.005",
       {finding("too_low", "1.005", "110.00", 5, "10.05")}},
      // Equal amounts written with different decimals: the fewer decimals sort first, whatever the
      // order they were booked in, so the median's text is always the same.
      {{"100.00", "100", "100.0", "50", "300"}, "1000", {finding("too_high", "1000", "100.0", 5, "100")}},
      {{"300", "100.0", "50", "100.00", "100"}, "1000", {finding("too_high", "1000", "100.0", 5, "100")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    ASSERT_TRUE(pool().execute("DELETE FROM transactions"));
    history(c.history);
    EXPECT_EQ(check(c.amount), c.expected);
  }
}

TEST_F(OutlierAmount, ComparesOnlyLikeLines) {
  history({"100", "100", "110", "120", "130"}, C);
  history({"100", "100", "110", "120", "130"}, D, "other");
  EXPECT_TRUE(check("1100", D).empty());  // the history is on the other side, or of another company
  EXPECT_EQ(check("1100", C).size(), 1u);
}

TEST_F(OutlierAmount, TheWindowIsTheYearBeforeTheBookingDate) {
  for (int days : {365, 100, 50, 20}) store(booking(shift(kDate, -days), {{"4000", "100", D, "R"}}));
  store(booking(kDate, {{"4000", "100", D, "R"}}));  // the same day is not history
  EXPECT_TRUE(check("5000").empty());
  store(booking(shift(kDate, -1), {{"4000", "100", D, "R"}}));
  EXPECT_EQ(keys(check("5000")), (std::vector<std::string>{"check.outlier_amount.too_high"}));
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE date = ?1", {shift(kDate, -365)}));
  store(booking(shift(kDate, -366), {{"4000", "100", D, "R"}}));
  EXPECT_TRUE(check("5000").empty());
}

TEST_F(OutlierAmount, ExaminesEachLineWithARelationAndAnAmount) {
  history({"100", "100", "110", "120", "130"});
  auto warnings = store_and_run(OutlierAmountCheck(), booking(kDate, {
                                                                         {"4000", "5", D, "R"},
                                                                         {"4000", "1100", D},      // no relation
                                                                         {"4000", "1100", D, ""},  // an empty one
                                                                         {"4000", "0", D, "R"},
                                                                         {"4000", "2000", D, "R"},
                                                                     }));
  EXPECT_EQ(keys(warnings),
            (std::vector<std::string>{"check.outlier_amount.too_low", "check.outlier_amount.too_high"}));
}

// The lines of one booking read the dates of their history bookings together; each line still
// counts only its own account, relation and side, every history line of it (two on one booking
// count twice), and only those dated in the window.
TEST_F(OutlierAmount, EachLineOfABookingHasItsOwnHistory) {
  for (int days : {10, 20, 30, 40}) {
    store(booking(shift(kDate, -days), {{"4000", "100", D, "R"}, {"1600", "100", C, "R"}, {"4000", "10", D, "S"}}));
  }
  store(booking(shift(kDate, -50), {{"4000", "100", D, "R"}, {"4000", "100", D, "R"}, {"1600", "100", C, "R"}}));
  store(booking(shift(kDate, -400), {{"4000", "10", D, "S"}}));  // before the window
  auto warnings = store_and_run(OutlierAmountCheck(), booking(kDate, {
                                                                         {"4000", "1000", D, "R"},
                                                                         {"1600", "10", C, "R"},
                                                                         {"4000", "100", D, "S"},
                                                                         {"4000", "1000", D, "T"},
                                                                     }));
  // The relation S has four lines in the window, one too few; T has none.
  const Warning credit_line{"outlier_amount",
                            Severity::Warning,
                            "check.outlier_amount.too_low",
                            {{"account_id", std::string("1600")},
                             {"relation_id", std::string("R")},
                             {"amount", std::string("10")},
                             {"median", std::string("100")},
                             {"samples", std::int64_t{5}},
                             {"suggested_amount", std::string("100")}}};
  EXPECT_EQ(warnings, (std::vector<Warning>{finding("too_high", "1000", "100", 6, "100"), credit_line}));
}

// Lines that another writer left without their booking's date still count: the check gives them
// their dates before it reads the history by date.
TEST_F(OutlierAmount, HistoryLinesWrittenWithoutTheirBookingDateCount) {
  history({"100", "100", "110", "120", "130"});
  // The trigger that keeps a line's copy would put it back at once; a script's insert does not.
  ASSERT_TRUE(pool().execute("DROP TRIGGER trg_transaction_lines_booking_date_kept"));
  ASSERT_TRUE(pool().execute("UPDATE transaction_lines SET booking_date = NULL WHERE company_id = 'acme'"));
  EXPECT_EQ(check("1100"), (std::vector<Warning>{finding("too_high", "1100", "110", 5, "110")}));
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE booking_date IS NULL"), 0);
}

TEST_F(OutlierAmount, AFailingQueryGivesNoFinding) {
  history({"100", "100", "110", "120", "130"});
  const Transaction line = booking(kDate, {{"4000", "1100", D, "R"}});
  ASSERT_EQ(run(OutlierAmountCheck(), line).size(), 1u);
  // The history read fails, on the amounts or on the lines' booking dates.
  for (auto [table, column] : {std::pair{"transaction_lines", "amount"}, {"transaction_lines", "booking_date"}}) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(pool().execute(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO renamed", table, column)));
    EXPECT_TRUE(run(OutlierAmountCheck(), line).empty());
    ASSERT_TRUE(pool().execute(fmt::format("ALTER TABLE {} RENAME COLUMN renamed TO {}", table, column)));
  }
}

}  // namespace
}  // namespace mendavor::posting_checks
