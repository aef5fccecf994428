// The ZIP writer: entries in order, deflated, dated 1980-01-01 00:00:00, their bytes intact; a
// name given twice refused without harm to the archive.
#include <gtest/gtest.h>

#include "support/zip_entries.h"
#include "zip/zip_writer.h"

namespace mendavor::zip {
namespace {

using mendavor::testing::read_zip_entries;
using mendavor::testing::zip_names;

TEST(ZipWriter, WritesEveryEntryDeflatedAndDatedAtTheStartOf1980) {
  auto writer = ZipWriter::create();
  ASSERT_TRUE(writer) << writer.error();
  const std::string binary("\0\xFF\x01PK\x03\x04 zero and high bytes", 26);
  const std::string large(300000, 'x');
  const std::pair<std::string, std::string> entries[] = {
      {"a.txt", "hello\n"}, {"documents/7__scan.pdf", binary}, {"empty", ""}, {"d\xC3\xA9j\xC3\xA0.json", large}};
  for (const auto& [name, content] : entries) ASSERT_TRUE(writer->add(name, content)) << name;
  auto bytes = writer->finish();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_LT(bytes->size(), large.size() / 10);  // really compressed

  auto read = read_zip_entries(*bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(zip_names(*read),
            (std::vector<std::string>{"a.txt", "documents/7__scan.pdf", "empty", "d\xC3\xA9j\xC3\xA0.json"}));
  for (std::size_t i = 0; i < read->size(); ++i) {
    const auto& entry = (*read)[i];
    EXPECT_EQ(entry.content, entries[i].second) << entry.name;
    EXPECT_EQ(entry.method, 8) << entry.name;
    EXPECT_EQ(entry.dos_time, 0) << entry.name;
    EXPECT_EQ(entry.dos_date, (1 << 5) | 1) << entry.name;  // 1980-01-01
  }
}

TEST(ZipWriter, ANameGivenTwiceIsRefusedAtOpenAndTheFirstEntryStays) {
  auto writer = ZipWriter::create();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->add("same.pdf", "first"));
  auto again = writer->add("same.pdf", "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().stage, EntryFailure::Stage::Open);
  EXPECT_EQ(again.error().message, "File already exists");
  ASSERT_TRUE(writer->add("other.pdf", "third"));
  auto bytes = writer->finish();
  ASSERT_TRUE(bytes) << bytes.error();
  auto read = read_zip_entries(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].content, "first");
  EXPECT_EQ((*read)[1].content, "third");
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsStillAnArchiveAndAFinishedWriterTakesNoMore) {
  auto writer = ZipWriter::create();
  ASSERT_TRUE(writer);
  auto bytes = writer->finish();
  ASSERT_TRUE(bytes) << bytes.error();
  auto read = read_zip_entries(*bytes);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
  EXPECT_FALSE(writer->add("late.txt", "x"));
  EXPECT_FALSE(writer->finish());
}

}  // namespace
}  // namespace mendavor::zip
