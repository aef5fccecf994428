// The debtors, creditors and aging reports from the relation totals the schema keeps answer what
// the same reports answer from the lines, on books with every kind of line they must tell apart:
// earlier, later and unposted years, foreign lines with base amounts, sums of different places,
// lines on each side of every bucket edge and after the reference date, settled relations and
// relations without a row. The line side is the reports' own line pass, taken by removing the
// row that says the totals are complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "reports/aging.h"
#include "reports/open_items.h"
#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

std::string shown(const ForeignAmount& foreign) {
  return fmt::format("{} {}", foreign.currency, foreign.amount);
}

std::vector<std::string> shown(const OpenItems& report) {
  std::vector<std::string> out;
  for (const OpenItem& item : report.items) {
    std::string text = fmt::format("{} {} {}/{}/{}", item.relation_id, item.relation_name.value_or("-"), item.debit,
                                   item.credit, item.balance);
    for (const ForeignAmount& foreign : item.foreign_amounts) text += " " + shown(foreign);
    out.push_back(text);
  }
  out.push_back(fmt::format("total {}", report.total_open));
  return out;
}

std::string shown(const AgingBuckets& b) {
  return fmt::format("{}/{}/{}/{}/{}", b.bucket_0_30, b.bucket_31_60, b.bucket_61_90, b.bucket_90_plus, b.total);
}

std::vector<std::string> shown(const Aging& report) {
  std::vector<std::string> out;
  for (const AgingItem& item : report.items) {
    std::string text = fmt::format("{} {} {}", item.relation_id, item.relation_name.value_or("-"), shown(item.buckets));
    for (const ForeignAmount& foreign : item.foreign_amounts) text += " " + shown(foreign);
    out.push_back(text);
  }
  out.push_back("totals " + shown(report.totals));
  return out;
}

class RelationSumsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  // Every report of both sides for the year, as text.
  std::vector<std::string> reports(std::int32_t year, const Date& reference) {
    std::vector<std::string> out;
    for (OpenItemsKind kind : {OpenItemsKind::Debtors, OpenItemsKind::Creditors}) {
      auto listed = open_items_report(pool(), "acme", year, kind);
      EXPECT_TRUE(listed) << listed.error().message();
      if (listed) out.push_back(fmt::format("{}: {}", kind_name(kind), fmt::join(shown(*listed), "; ")));
      auto aged = aging_report(pool(), "acme", year, kind_name(kind), reference);
      EXPECT_TRUE(aged) << aged.error().message();
      if (aged) out.push_back(fmt::format("aging {}: {}", kind_name(kind), fmt::join(shown(*aged), "; ")));
    }
    return out;
  }
};

TEST_F(RelationSumsTest, TheKeptTotalsAnswerWhatTheLinesAnswer) {
  set("base_currency", "EUR");
  Books books(pool(), "acme");
  books.relation("R1", "Bakker").relation("R9", "Smit").relation("L1", "Leverancier");
  auto on = [](std::string day) { return BookingOptions{.date = std::move(day)}; };
  // The reference day is 2024-06-30: its bucket edges are 2024-05-31 (30 days), 2024-05-01 (60),
  // 2024-04-01 (90).
  const std::vector<std::pair<std::string, std::vector<mendavor::testing::BookLine>>> bookings = {
      {"2024-06-30", {{"1300", "121.00", "Debit", "R1"}, {"8000", "121.00", "Credit"}}},
      {"2024-05-31", {{"1300", "10", "Debit", "R1"}}},
      {"2024-05-30", {{"1300", "20.5", "Debit", "R1"}}},
      {"2024-05-01", {{"1300", "30", "Credit", "R1"}}},
      {"2024-04-30", {{"1300", "40.25", "Debit", "R1"}}},
      {"2024-04-01", {{"1300", "50", "Debit", "R1"}}},
      {"2024-03-31", {{"1300", "60", "Debit", "R1"}}},
      {"2024-08-01", {{"1301", "70", "Debit", "R9"}, {"1301", "25", "Credit", "R9"}}},
      {"2024-02-01", {{"13000", "5", "Debit", "R10"}, {"1300", "100", "Debit", "R2", "90.91"}}},
      {"2024-02-02", {{"1300", "60.00", "Credit", "R2", "54.55"}}},
      {"2024-06-01", {{"1300", "40", "Debit", "R3"}, {"1300", "40.00", "Credit", "R3"}}},
      {"2024-06-02", {{"1600", "100", "Credit", "L1"}, {"1600", "40.5", "Debit", "L1"}}},
      {"2024-01-15", {{"1600", "12.34", "Debit", "L2"}}},
      {"2024-06-03", {{"1310", "70", "Debit", "R3"}, {"1300", "80", "Debit"}}},
  };
  for (const auto& [day, lines] : bookings) books.book(2024, lines, on(day));
  books.book(2024, {{"1300", "90", "Debit", "R4"}}, {.posted = false, .date = "2024-06-01"});
  books.book(2023, {{"1300", "60", "Debit", "R5"}, {"1600", "9.99", "Credit", "L1"}}, on("2023-12-20"));
  books.book(2025, {{"1300", "70", "Debit", "R5"}}, on("2025-01-02"));
  ASSERT_TRUE(pool().execute("UPDATE transactions SET currency = 'USD' WHERE company_id = 'acme' AND id IN (9, 10)"));
  Books(pool(), "beta").book(2024, {{"1300", "50", "Debit", "R1"}}, on("2024-06-01"));

  const Date reference = *parse_date("2024-06-30");
  for (std::int32_t year : {2023, 2024, 2025}) {
    const std::vector<std::string> kept = reports(year, reference);
    ASSERT_TRUE(pool().execute("DELETE FROM relation_totals_complete"));
    EXPECT_EQ(kept, reports(year, reference)) << year;
    ASSERT_TRUE(pool().execute("INSERT INTO relation_totals_complete (id, added_up_at) VALUES (1, 'now')"));
  }
  // The figures themselves, each line in the bucket of its age.
  EXPECT_EQ(reports(2024, reference)[1],
            "aging debtors: R1 Bakker 131.00/-9.5/90.25/60/271.75; R10 - 0/0/0/5/5; R2 - 0/0/0/36.36/36.36 USD 40.00; "
            "R5 - 0/0/0/60/60; R9 Smit 45/0/0/0/45; totals 176.00/-9.5/90.25/161.36/418.11");
  // And it is the kept side that answered: a total set apart from its lines shows.
  ASSERT_TRUE(pool().execute(
      "UPDATE relation_year_totals SET dr_cents = dr_cents + 100 WHERE company_id = 'acme' AND relation_id = 'R9'"));
  EXPECT_TRUE(reports(2024, reference)[0].contains("R9 Smit 71/25/46")) << reports(2024, reference)[0];
}

// A line whose amount the totals do not add, or whose booking date is no date, sends the report
// to the lines, which read it as they always have.
TEST_F(RelationSumsTest, ALineTheTotalsDoNotAddIsReadFromTheLines) {
  Books books(pool(), "acme");
  books.book(2024, {{"1300", "x", "Debit", "R6"}, {"1300", "1", "Credit", "R6"}}, {.date = "2024-06-01"});
  books.book(2024, {{"1300", "2.345", "Debit", "R7"}}, {.date = "2024-06-01"});
  books.book(2024, {{"1300", "3", "Debit", "R8"}}, {.date = "juni"});
  const Date reference = *parse_date("2024-06-30");
  EXPECT_EQ(reports(2024, reference)[1],
            "aging debtors: R6 - -1/0/0/0/-1; R7 - 2.345/0/0/0/2.345; R8 - 3/0/0/0/3; totals 4.345/0/0/0/4.345");
}

}  // namespace
}  // namespace mendavor::reports
