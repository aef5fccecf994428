// The register of imported audit files on a migrated database: the booking numbers an import
// stored, kept as runs, are found again number by number, gaps and all, and an import counts only
// while a booking of its range is in the books.
#include "xaf/import_register.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/migrated_database.h"

namespace mendavor::xaf {
namespace {

class ImportRegisterTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  static ParsedTransaction booking(std::string journal, std::int64_t nr) {
    ParsedTransaction parsed;
    parsed.journal_id = std::move(journal);
    parsed.nr = nr;
    return parsed;
  }
  // An import of `source` that stored `bookings` under booking numbers from `first_id` on, each
  // with its booking in the books.
  void record(std::string_view source, std::int64_t first_id, const std::vector<ParsedTransaction>& bookings) {
    StoredBookings stored;
    std::int64_t id = first_id;
    for (const ParsedTransaction& parsed : bookings) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
          "VALUES ('default', ?1, ?2, '', 1, 2024, '2024-01-01')",
          {id, parsed.journal_id}));
      stored.add(parsed, id++);
    }
    auto db = pool().begin_immediate();
    ASSERT_TRUE(db);
    ASSERT_TRUE(record_import(*db, "default",
                              {"", source, std::nullopt, 2024, static_cast<std::int64_t>(bookings.size()), 0}, stored));
    ASSERT_TRUE(db->commit());
  }
  ImportRegister load(std::string_view source) {
    auto db = pool().begin();
    EXPECT_TRUE(db);
    auto reg = ImportRegister::load(*db, "default", "", source);
    EXPECT_TRUE(reg) << reg.error().message();
    return std::move(*reg);
  }
  // The import that holds each number 0 to 12 of `journal` (0 for none).
  static std::vector<std::int64_t> holders(const ImportRegister& reg, std::string_view journal) {
    std::vector<std::int64_t> out;
    for (std::int64_t nr = 0; nr <= 12; ++nr) {
      const EarlierImport* earlier = reg.holding(journal, nr);
      out.push_back(earlier ? earlier->import_id : 0);
    }
    return out;
  }
};

TEST_F(ImportRegisterTest, EveryStoredNumberIsFoundAndNoOther) {
  StoredBookings stored;
  for (std::int64_t nr : {5, 1, 2, 3, 7, 7}) stored.add(booking("M", nr), 10 + nr);
  stored.add(booking("B", 1), 3);
  EXPECT_EQ(stored.first_id(), 3);
  EXPECT_EQ(stored.last_id(), 17);
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> runs;
  for (const auto& run : stored.runs()) runs.emplace_back(std::string(run.journal), run.first, run.last);
  EXPECT_EQ(runs, (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{
                      {"B", 1, 1}, {"M", 1, 3}, {"M", 5, 5}, {"M", 7, 7}}));

  // Two imports of one source, the second's numbers around the first's; a third of another source.
  record("s", 1, {booking("M", 1), booking("M", 2), booking("M", 3), booking("M", 5), booking("M", 7)});
  record("s", 6, {booking("M", 4), booking("M", 10), booking("M", 11), booking("X", 4)});
  record("t", 10, {booking("M", 6)});
  const ImportRegister reg = load("s");
  EXPECT_EQ(holders(reg, "M"), (std::vector<std::int64_t>{0, 1, 1, 1, 2, 1, 0, 1, 0, 0, 2, 2, 0}));
  EXPECT_EQ(holders(reg, "X"), (std::vector<std::int64_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reg.holding("m", 1), nullptr);
  EXPECT_FALSE(reg.same_file());
  ASSERT_NE(reg.holding("M", 4), nullptr);
  EXPECT_EQ(reg.holding("M", 4)->match, "bookings");
  EXPECT_EQ(reg.holding("M", 4)->first_booking_id, 6);
  EXPECT_EQ(reg.holding("M", 4)->last_booking_id, 9);

  // The first import's bookings gone but one: it still counts; all gone: it no longer does.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id BETWEEN 1 AND 4"));
  EXPECT_EQ(holders(load("s"), "M")[1], 1);
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id = 5"));
  EXPECT_EQ(holders(load("s"), "M"), (std::vector<std::int64_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 0}));
}

// Numbers at the ends of the integer range make runs without overflowing.
TEST_F(ImportRegisterTest, NumbersAtTheEndsOfTheRangeMakeRuns) {
  StoredBookings stored;
  for (std::int64_t nr : {INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 2}) stored.add(booking("J", nr), 1);
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const auto& run : stored.runs()) runs.emplace_back(run.first, run.last);
  EXPECT_EQ(runs, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                      {INT64_MIN, INT64_MIN}, {INT64_MIN + 2, INT64_MIN + 2}, {INT64_MAX - 1, INT64_MAX}}));
}

}  // namespace
}  // namespace mendavor::xaf
