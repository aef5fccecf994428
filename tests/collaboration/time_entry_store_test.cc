// The time entries' store: the checks of a new entry in their order, a deletion that reaches only
// the company's own entry, the list (filters, order, row limit, user names) and the minutes per
// action.
#include <gtest/gtest.h>

#include "collaboration/collaboration_rows.h"
#include "collaboration/time_entry_store.h"
#include "support/migrated_database.h"
#include "support/user_rows.h"

namespace mendavor::collaboration::testing {
namespace {

// Drives the time entry store directly for two companies, default and acme, so that each query can
// be seen to stay within one of them. Lists are reduced to their ids and totals to short texts,
// which lets a whole result, order included, be compared at once. A filter field without a value
// does not restrict the result, and a limit without a value asks for the store's default. The
// larger sets of rows come from shared helpers, and the expected ids and sums depend on what those
// insert.
class TimeEntryStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }

  // Without a user the entry is stored as belonging to nobody, which the user name test relies on.
  void add_entry(std::string_view company, std::string_view action, int minutes, std::string_view date,
                 std::optional<std::string_view> user = std::nullopt) {
    collaboration::testing::add_time_entry(pool(), company, action, minutes, date, user);
  }
  // The ids the list answers, in order.
  std::vector<std::int64_t> ids(std::string_view company, const time_entries::EntryFilter& filter,
                                std::optional<std::int64_t> limit = std::nullopt) {
    // The limit is passed on untouched, so an absent limit, zero and a negative one reach the
    // store as different requests.
    auto listed = time_entries::list_entries(pool(), company, filter, limit);
    EXPECT_TRUE(listed) << listed.error().message();
    std::vector<std::int64_t> out;
    // A failed read has been reported just above and then counts as an empty list. The loop keeps
    // the temporary vector alive until it ends.
    for (const time_entries::Entry& entry : listed.value_or(std::vector<time_entries::Entry>{})) {
      out.push_back(entry.id);
    }
    return out;
  }
  // The totals as "action:minutes:entries" texts, in order.
  std::vector<std::string> totals(std::string_view company, const time_entries::EntryFilter& filter) {
    auto summed = time_entries::totals_by_action(pool(), company, filter);
    EXPECT_TRUE(summed) << summed.error().message();
    std::vector<std::string> out;
    for (const time_entries::ActionTotal& total : summed.value_or(std::vector<time_entries::ActionTotal>{})) {
      // Two intake entries that add up to 40 minutes become "intake:40:2".
      out.push_back(total.action + ":" + std::to_string(total.minutes) + ":" + std::to_string(total.entries));
    }
    return out;
  }
};

TEST_F(TimeEntryStoreTest, TheChecksRunInOrder) {
  // A day has 24 * 60 = 1440 minutes, so 1441 is the first value over it. The last two rows break
  // two rules at once, one with too few minutes and one with too many, and both must name the
  // missing action: that check comes before either check of the minutes.
  const std::tuple<std::string_view, std::int64_t, std::string_view> refused[] = {
      {"intake", 1441, "error.time_entry.over_24h"},
      {"intake", -1, "error.time_entry.negative_minutes"},
      {"", -1, "error.time_entry.action_required"},
      {"", 5000, "error.time_entry.action_required"},
  };
  for (const auto& [action, minutes, key] : refused) {
    auto refusal = time_entries::check_entry(action, minutes);
    ASSERT_FALSE(refusal) << minutes;
    EXPECT_TRUE(refusal.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refusal.error().text(), key);
  }
  // Both ends of the range are accepted, a full day and zero minutes.
  EXPECT_TRUE(time_entries::check_entry("intake", 1440));
  EXPECT_TRUE(time_entries::check_entry("reizen", 0));
}

TEST_F(TimeEntryStoreTest, ADeletionReachesOnlyTheCompanysOwnEntryAndOnlyOnce) {
  auto own = time_entries::insert_entry(pool(), {"default", "user-admin", "intake", 30, std::nullopt, "2024-12-01"});
  auto other = time_entries::insert_entry(pool(), {"acme", std::nullopt, "intake", 30, std::nullopt, "2024-12-01"});
  ASSERT_TRUE(own && other);
  ASSERT_TRUE(time_entries::delete_entry(pool(), "default", *own));
  // Three ways for an entry not to be found: already deleted, owned by the other company, and an
  // id that does not exist. The answers are alike, so a caller cannot tell another company's entry
  // from none.
  for (std::int64_t id : {*own, *other, std::int64_t{-7}}) {
    auto again = time_entries::delete_entry(pool(), "default", id);
    ASSERT_FALSE(again) << id;
    EXPECT_TRUE(again.error().is(DomainError::Kind::NotFound));
    EXPECT_EQ(again.error().entity(), "TimeEntry");
    EXPECT_EQ(again.error().id(), std::to_string(id));
  }
  // Acme's entry outlived the attempt made under default; the next line removes it under its own
  // company.
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE company_id = 'acme'"), 1);
  ASSERT_TRUE(time_entries::delete_entry(pool(), "acme", *other));
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 0);
}

TEST_F(TimeEntryStoreTest, TheListFiltersTheCompanysEntriesNewestDayFirst) {
  add_listed_entries(pool());

  using Filter = time_entries::EntryFilter;
  // Both date bounds include their own day: from and to on 2 March still give entries 3 and 2.
  // Those two share that day and the higher id comes first. An empty action is a filter like any
  // other and matches no entry here, whereas an absent one lets every action through. The limit of
  // 2 cuts after sorting, so it keeps the first two of the full order.
  const std::tuple<std::string_view, Filter, std::optional<std::int64_t>, std::vector<std::int64_t>> cases[] = {
      {"default", {}, std::nullopt, {3, 2, 1, 4}},
      {"default", {.from = "2024-03-02", .to = "2024-03-02"}, std::nullopt, {3, 2}},
      {"default", {.from = "2024-03-02"}, std::nullopt, {3, 2}},
      {"default", {.to = "2024-03-01"}, std::nullopt, {1, 4}},  // no date sorts before every day
      {"default", {.action = "intake"}, std::nullopt, {3, 1, 4}},
      {"default", {.action = "Intake"}, std::nullopt, {}},  // the exact action
      {"default", {.action = ""}, std::nullopt, {}},
      {"default", {}, 2, {3, 2}},
      {"acme", {}, std::nullopt, {5}},
      {"nope", {}, std::nullopt, {}},
  };
  for (const auto& [company, filter, limit, want] : cases) {
    // The message spells out the case, with a dash for a filter that is not set, since the ids
    // alone would not tell which row of the table failed.
    EXPECT_EQ(ids(company, filter, limit), want)
        << company << " from=" << filter.from.value_or("-") << " to=" << filter.to.value_or("-")
        << " action=" << filter.action.value_or("-") << " limit=" << limit.value_or(0);
  }
}

TEST_F(TimeEntryStoreTest, TheRowLimitIsOneHundredByDefaultAndHeldToOneThousandAndOneRow) {
  // 1200 rows are more than the largest page, so the cap of 1000 can show. The day stays between 1
  // and 28 and is valid in each month: row 1200 gets month 1 + 0 and day 1 + 24, which is
  // 2024-01-25.
  ASSERT_TRUE(pool().execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
      "INSERT INTO time_entries (company_id, action, minutes, entry_date) "
      "SELECT 'default', 'boekingen', i % 7, printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28) FROM n;"));
  // An absent limit gives 100 rows and one above the cap is lowered to 1000. Zero and negative
  // limits are raised to 1, so they mean neither "no rows" nor "no limit".
  const std::pair<std::optional<std::int64_t>, std::size_t> limits[] = {
      {std::nullopt, 100}, {1000, 1000}, {5000, 1000}, {0, 1}, {-5, 1}};
  for (const auto& [limit, rows] : limits) {
    EXPECT_EQ(ids("default", {}, limit).size(), rows) << limit.value_or(-1);
  }
  auto page = time_entries::list_entries(pool(), "default", {}, std::nullopt);
  ASSERT_TRUE(page);
  // The sum covers the page, not all 1200 entries. The query has to repeat the list's order, day
  // and then id, both descending; many entries share a day, and another order would pick a
  // different hundred.
  EXPECT_EQ(time_entries::total_minutes(*page),
            count("SELECT SUM(minutes) FROM (SELECT minutes FROM time_entries ORDER BY entry_date DESC, id DESC "
                  "LIMIT 100)"));
}

TEST_F(TimeEntryStoreTest, AnEntryCarriesItsUsersNameOrWhatStandsInForIt) {
  mendavor::testing::insert_user_row(pool(), "jan");
  mendavor::testing::insert_user_row(pool(), "leeg");
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = 'Jan de Boer' WHERE id = 'user-jan'"));
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = '' WHERE id = 'user-leeg'"));
  // The dates go down by a day for each entry, so the list, newest first, returns them in the
  // order they are added and the names below can be matched by position.
  add_entry("default", "a", 1, "2024-01-04", "user-jan");
  add_entry("default", "a", 1, "2024-01-03", "user-leeg");
  // No users row exists for user-weg, as for a user deleted after the entry was made. The entry
  // must still be listed.
  add_entry("default", "a", 1, "2024-01-02", "user-weg");
  add_entry("default", "a", 1, "2024-01-01");
  auto listed = time_entries::list_entries(pool(), "default", {}, std::nullopt);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 4u);
  // The display name as stored, even when empty; a user who is gone is named by the entry's id.
  const std::optional<std::string> names[] = {"Jan de Boer", "", "user-weg", std::nullopt};
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ((*listed)[i].user_name, names[i]) << i;
  // The oldest day comes last, which makes this the entry without a user; it has neither a user id
  // nor a note.
  const time_entries::Entry& anonymous = listed->back();
  EXPECT_EQ(anonymous.user_id, std::nullopt);
  EXPECT_EQ(anonymous.note, std::nullopt);
  EXPECT_EQ(anonymous.entry_date, "2024-01-01");
  // The test gives no creation time, so the listed value is compared with what the row itself
  // holds.
  EXPECT_EQ(anonymous.created_at, *pool()
                                       .fetch_one("SELECT created_at FROM time_entries WHERE id = ?1", {anonymous.id})
                                       ->lenient_text("created_at"));
}

TEST_F(TimeEntryStoreTest, TheSummaryAddsUpTheCompanysMinutesPerActionOverTheDates) {
  add_summed_entries(pool());

  // The action filter is the list's alone.
  EXPECT_EQ(totals("default", {.action = "overig"}),
            (std::vector<std::string>{"controle:45:1", "intake:40:2", "overig:5:1"}));
  // Compared with the totals over all dates, intake falls from 40 minutes in two entries to 30 in
  // one, and overig, with its only entry outside the range, disappears instead of showing zero.
  EXPECT_EQ(totals("default", {.from = "2024-03-02", .to = "2024-03-31"}),
            (std::vector<std::string>{"controle:45:1", "intake:30:1"}));
  // These 500 minutes are acme's alone: had they leaked into default, its intake total above would
  // be 540 and not 40.
  EXPECT_EQ(totals("acme", {}), std::vector<std::string>{"intake:500:1"});
  EXPECT_EQ(totals("beta", {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace mendavor::collaboration::testing
