/*
 * Runs the duplicate-invoice check on a booking of 2024-06-15 against bookings that other() has
 * stored before it. A match needs the same relation and invoice reference on a line of the same
 * company, within 365 days either way. The new booking may be in the store as well, and the id
 * handed to run() is what keeps it out of its own matches. Bookings stay in the table until
 * deleted, so a test that loops over cases empties it first.
 */
#include "posting_checks/duplicate_invoice.h"

#include <gtest/gtest.h>

#include "checks_fixture.h"

namespace mendavor::posting_checks {
namespace {

constexpr std::string_view kDate = "2024-06-15";

class DuplicateInvoice : public ChecksTest {
 protected:
  // An earlier (or later) booking of `company` that carries the pair on one line, `days` away.
  std::int64_t other(int days, std::string relation = "R1", std::string invoice = "F-100",
                     std::string company = "acme") {
    // The credit line carries neither relation nor invoice, so a match can come from the debit
    // line alone.
    return store(booking(shift(kDate, days), {{"1300", "121.00", D, relation, invoice}, {"8000", "121.00", C}},
                         "earlier", std::move(company)));
  }

  DuplicateInvoiceCheck check_;
};

TEST_F(DuplicateInvoice, MatchesTheSamePairWithinAYearEitherSide) {
  struct Case {
    std::string name;
    // Counted in days, not calendar years: 2024-06-15 less 365 days is 2023-06-16, because 29
    // February 2024 lies between. The same calendar day a year before is therefore already out,
    // while 2025-06-15 is still in.
    int days;              // of the other booking, from the new one
    std::string relation;  // of the other booking
    std::string invoice;
    std::string company;
    bool match;
  };
  const Case cases[] = {
      {"a year before", -365, "R1", "F-100", "acme", true},
      {"a year and a day before", -366, "R1", "F-100", "acme", false},
      {"a year after", 365, "R1", "F-100", "acme", true},
      {"a year and a day after", 366, "R1", "F-100", "acme", false},
      {"the same day", 0, "R1", "F-100", "acme", true},
      {"another letter case", -10, "R1", "f-100", "acme", false},
      {"a trailing blank", -10, "R1", "F-100 ", "acme", false},
      {"another relation", -10, "R2", "F-100", "acme", false},
      {"another company", -10, "R1", "F-100", "other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the booking 365 days back from the first case would still match in the second,
    // which expects no warning.
    ASSERT_TRUE(pool().execute("DELETE FROM transactions"));
    auto earlier = other(c.days, c.relation, c.invoice, c.company);
    auto warnings =
        store_and_run(check_, booking(kDate, {{"1600", "121.00", D, "R1", "F-100"}, {"8000", "121.00", C}}));
    if (!c.match) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    // An ASSERT, because the next statement reads warnings[0], which an empty list does not have.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], (Warning{"duplicate_invoice",
                                    Severity::Warning,
                                    "check.duplicate_invoice.match",
                                    {{"invoice_ref", std::string("F-100")},
                                     {"relation_id", std::string("R1")},
                                     {"matches", std::vector<std::int64_t>{earlier}}}}));
  }
}

TEST_F(DuplicateInvoice, BuildsOnePairPerDistinctRelationAndInvoice) {
  // R1 is stored first, but the new booking names R2 first, so the order of the warnings can't
  // come from the order of the stored bookings.
  auto r1 = other(-30, "R1", "F-100");
  auto r2 = other(-20, "R2", "F-100");
  other(-10, "R1", "");  // an empty reference is no pair, on either side
  auto warnings = store_and_run(check_, booking(kDate, {
                                                           {"1300", "50.00", D, "R2", "F-100"},
                                                           {"1300", "50.00", D, "R1", "F-100"},
                                                           {"8000", "100.00", C, "R1", "F-100"},  // the same pair again
                                                           {"1600", "1.00", D, "R1", ""},
                                                           {"1600", "1.00", D, std::nullopt, "F-100"},
                                                       }));
  ASSERT_EQ(warnings.size(), 2u);
  // In order of the pairs' first lines.
  EXPECT_EQ(warnings[0].params[1].value, WarningParamValue(std::string("R2")));
  EXPECT_EQ(*warnings[0].param("matches"), WarningParamValue(std::vector<std::int64_t>{r2}));
  // params[1] is the relation, second in the parameter order that the first test compares in full.
  EXPECT_EQ(warnings[1].params[1].value, WarningParamValue(std::string("R1")));
  EXPECT_EQ(*warnings[1].param("matches"), WarningParamValue(std::vector<std::int64_t>{r1}));
}

TEST_F(DuplicateInvoice, NeverMatchesTheBookingItself) {
  // Both lines carry the pair, yet the booking counts as one match: its id is listed once below.
  auto t = booking(kDate, {{"1300", "121.00", D, "R1", "F-100"}, {"8000", "121.00", C, "R1", "F-100"}});
  auto id = store(t);
  EXPECT_TRUE(run(check_, t, id).empty());
  // Without its id the stored booking is a match like any other.
  auto warnings = run(check_, t);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(*warnings[0].param("matches"), WarningParamValue(std::vector<std::int64_t>{id}));
}

TEST_F(DuplicateInvoice, ListsAtMostFiveMatchesAndNeverItself) {
  std::vector<std::int64_t> others;
  for (int i = 1; i <= 6; ++i) others.push_back(other(-i));
  auto t = booking(kDate, {{"1300", "121.00", D, "R1", "F-100"}});
  auto id = store(t);
  auto warnings = run(check_, t, id);
  ASSERT_EQ(warnings.size(), 1u);
  auto matches = std::get<std::vector<std::int64_t>>(*warnings[0].param("matches"));
  // Six others and the booking itself carry the pair, seven candidates for five places. Four is
  // accepted too, which leaves room for the booking's own id to take a place before it is dropped.
  EXPECT_GE(matches.size(), 4u);
  EXPECT_LE(matches.size(), 5u);
  for (auto match : matches) {
    EXPECT_NE(match, id);
    // Which of the six are listed, and in what order, is left open.
    EXPECT_NE(std::find(others.begin(), others.end(), match), others.end());
  }
}

TEST_F(DuplicateInvoice, AFailingQueryGivesNoFinding) {
  other(-10);
  // The rename has to follow other(), which still writes the column under its old name. For the
  // same reason the new booking is not stored but goes straight to run(). The booking ten days
  // back would match if the query worked, so the empty result comes from the failure.
  ASSERT_TRUE(pool().execute("ALTER TABLE transaction_lines RENAME COLUMN invoice_ref TO invoice_reference"));
  EXPECT_TRUE(run(check_, booking(kDate, {{"1300", "121.00", D, "R1", "F-100"}})).empty());
}

}  // namespace
}  // namespace mendavor::posting_checks
