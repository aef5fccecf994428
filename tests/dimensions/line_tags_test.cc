// The tags of booking lines and the deletion of a dimension, called on the room: what a tag writes
// and replaces, the refusals that write nothing, a batch that stores all or none, and a dimension
// that goes with its values only while no line is tagged with it.
#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "booking_rows.h"
#include "dimensions/entry_create.h"
#include "dimensions/line_tags.h"
#include "support/migrated_database.h"

namespace mendavor::dimensions::testing {
namespace {

class LineTagsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
    projects_ = dimension("PRJ");
    places_ = dimension("LOC");
    p1_ = value(projects_, "P1");
    p2_ = value(projects_, "P2");
    amsterdam_ = value(places_, "AMS");
  }

  std::string dimension(std::string_view code) {
    auto id = create_dimension(pool(), "default", {.code = std::string(code), .name = std::string(code)});
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or("");
  }
  std::string value(std::string_view dimension_id, std::string_view code) {
    auto id =
        create_value(pool(), "default",
                     {.dimension_id = std::string(dimension_id), .code = std::string(code), .name = std::string(code)});
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or("");
  }
  // A booking `id` of `lines` lines, written straight into the tables.
  void booking(std::int64_t id, int lines, std::string_view company = "default") {
    add_booking_with_lines(pool(), company, id, lines);
  }
  std::int64_t tags() { return count("SELECT COUNT(*) FROM transaction_line_analysis"); }

  std::string projects_, places_, p1_, p2_, amsterdam_;
};

TEST_F(LineTagsTest, ASecondValueInADimensionReplacesTheFirstAndAnotherDimensionAddsATag) {
  booking(1, 3);
  ASSERT_TRUE(tag_line(pool(), "default", {1, 3, projects_, p1_}));
  ASSERT_TRUE(tag_line(pool(), "default", {1, 3, projects_, p2_}));
  ASSERT_TRUE(tag_line(pool(), "default", {1, 3, projects_, p2_}));
  ASSERT_TRUE(tag_line(pool(), "default", {1, 3, places_, amsterdam_}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_line_analysis WHERE transaction_id = 1 AND line_nr = 3"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_line_analysis WHERE value_id = ?1", {p2_}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_line_analysis WHERE value_id = ?1", {p1_}), 0);

  EXPECT_EQ(untag_line(pool(), "default", 1, 3, projects_), true);
  EXPECT_EQ(untag_line(pool(), "default", 1, 3, projects_), false);  // no tag left
  EXPECT_EQ(tags(), 1);
}

TEST_F(LineTagsTest, ATagTheBooksCannotHoldIsRefusedAndWritesNothing) {
  booking(1, 2);
  booking(7, 1, "acme");
  using Kind = DomainError::Kind;
  const std::pair<Tag, Kind> refused[] = {
      {{1, 1, projects_, amsterdam_}, Kind::Validation},
      {{999999, 1, projects_, p1_}, Kind::NotFound},  // no such booking
      {{7, 1, projects_, p1_}, Kind::NotFound},       // a booking of another company
      {{1, 1, "dim_none", p1_}, Kind::Validation},
      {{1, 1, projects_, "av_none"}, Kind::NotFound},
  };
  for (const auto& [tag, kind] : refused) {
    SCOPED_TRACE(fmt::format("{} {} {}", tag.transaction_id, tag.dimension_id, tag.value_id));
    auto refusal = tag_line(pool(), "default", tag);
    ASSERT_FALSE(refusal);
    EXPECT_TRUE(refusal.error().is(kind)) << refusal.error().message();
    if (kind == Kind::Validation) {
      EXPECT_EQ(refusal.error().text(), kValueOfAnotherDimension);
    }
  }
  EXPECT_EQ(tags(), 0);
  // A line number the booking lacks is stored: the tag names the booking, not the line.
  ASSERT_TRUE(tag_line(pool(), "default", {1, 9, projects_, p1_}));
  EXPECT_EQ(tags(), 1);
}

TEST_F(LineTagsTest, ABatchStoresAllItsTagsOrNone) {
  for (int id = 1; id <= 4; ++id) booking(id, 1);
  const std::vector<Tag> missing_booking = {
      {1, 1, projects_, p1_}, {2, 1, projects_, p1_}, {999999, 1, projects_, p1_}, {3, 1, projects_, p1_}};
  auto refused = tag_lines(pool(), "default", missing_booking);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::NotFound));
  const std::vector<Tag> mixed = {{1, 1, projects_, p1_}, {2, 1, projects_, amsterdam_}};
  auto wrong_dimension = tag_lines(pool(), "default", mixed);
  ASSERT_FALSE(wrong_dimension);
  EXPECT_EQ(wrong_dimension.error().text(), kValueOfAnotherDimension);
  EXPECT_EQ(tags(), 0);

  EXPECT_TRUE(tag_lines(pool(), "default", std::vector<Tag>{}));
  // A later item of the same line and dimension wins.
  const std::vector<Tag> stored = {
      {1, 1, projects_, p1_}, {1, 1, projects_, p2_}, {1, 1, places_, amsterdam_}, {2, 1, projects_, p1_}};
  ASSERT_TRUE(tag_lines(pool(), "default", stored));
  EXPECT_EQ(tags(), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_line_analysis WHERE transaction_id = 1 AND value_id = ?1", {p2_}),
            1);
  // The company holds for every item: booking 1 does not exist in acme.
  EXPECT_FALSE(tag_lines(pool(), "acme", std::vector<Tag>{{1, 1, projects_, p1_}}));
  EXPECT_EQ(tags(), 3);
}

TEST_F(LineTagsTest, ADimensionGoesWithItsValuesOnlyWhileNoLineIsTaggedWithIt) {
  booking(1, 1);
  ASSERT_TRUE(tag_line(pool(), "default", {1, 1, projects_, p1_}));
  const std::int64_t dimensions = count("SELECT COUNT(*) FROM analysis_dimensions");
  const std::int64_t values = count("SELECT COUNT(*) FROM analysis_values");

  auto refused = delete_dimension(pool(), "default", projects_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Conflict)) << refused.error().message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), dimensions);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values"), values);
  EXPECT_EQ(tags(), 1);

  ASSERT_TRUE(untag_line(pool(), "default", 1, 1, projects_));
  ASSERT_TRUE(delete_dimension(pool(), "default", projects_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values WHERE dimension_id = ?1", {projects_}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_values"), 1);  // the places' AMS
  for (const std::string& id : {projects_, std::string("dim_none")}) {
    auto again = delete_dimension(pool(), "default", id);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is(DomainError::Kind::NotFound));
    EXPECT_EQ(again.error().entity(), "AnalysisDimension");
  }
  // Another company's dimension is not found from this one, and stays.
  EXPECT_FALSE(delete_dimension(pool(), "acme", places_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM analysis_dimensions"), dimensions - 1);
}

}  // namespace
}  // namespace mendavor::dimensions::testing
