// The ZIP writer: entries in order, deflated, dated 1980-01-01 00:00:00, their bytes intact; a
// name given twice refused without harm to the archive.
#include <gtest/gtest.h>

#include "support/zip_entries.h"
#include "zip/zip_writer.h"

namespace mendavor::zip {
namespace {

using mendavor::testing::read_zip_entries;
using mendavor::testing::zip_names;

// Builds archives in memory through ZipWriter, parses the resulting bytes back with
// read_zip_entries, and compares names, contents and header fields with what went in. Each test
// follows the same order: create, add entries, finish once, then read. Setup steps use ASSERT
// because later lines dereference their results, while independent checks use EXPECT so that one
// run reports several mismatches.
TEST(ZipWriter, WritesEveryEntryDeflatedAndDatedAtTheStartOf1980) {
  auto writer = ZipWriter::create();
  ASSERT_TRUE(writer) << writer.error();
  // The length is passed explicitly because the data begins with a NUL; the plain C-string
  // constructor would yield an empty string.
  const std::string binary("\0\xFF\x01PK\x03\x04 zero and high bytes", 26);
  const std::string large(300000, 'x');
  const std::pair<std::string, std::string> entries[] = {
      {"a.txt", "hello\n"}, {"documents/7__scan.pdf", binary}, {"empty", ""}, {"d\xC3\xA9j\xC3\xA0.json", large}};
  for (const auto& [name, content] : entries) ASSERT_TRUE(writer->add(name, content)) << name;
  auto bytes = writer->finish();
  ASSERT_TRUE(bytes) << bytes.error();
  // The 300000 repeated bytes must shrink so far that the whole archive, headers included, stays
  // below 30000 bytes.
  EXPECT_LT(bytes->size(), large.size() / 10);  // really compressed

  auto read = read_zip_entries(*bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(zip_names(*read),
            (std::vector<std::string>{"a.txt", "documents/7__scan.pdf", "empty", "d\xC3\xA9j\xC3\xA0.json"}));
  for (std::size_t i = 0; i < read->size(); ++i) {
    const auto& entry = (*read)[i];
    EXPECT_EQ(entry.content, entries[i].second) << entry.name;
    // Method 8 is deflate, and it is expected even for the entry with no content.
    EXPECT_EQ(entry.method, 8) << entry.name;
    EXPECT_EQ(entry.dos_time, 0) << entry.name;
    // A DOS date holds the day in bits 0-4, the month in bits 5-8 and the years since 1980 above
    // them, so January 1 of year 0 is 32 + 1 = 33.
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
  // Adding after the refusal shows that the failed call leaves the writer usable.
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
  // The first finish ends the writer's life: both a later add and a second finish must report
  // failure.
  EXPECT_FALSE(writer->add("late.txt", "x"));
  EXPECT_FALSE(writer->finish());
}

// Spooled entries and an archive handed on in pieces give the same bytes as entries held in
// memory and the archive in one string; a reader that stops ends it with a failure.
TEST(ZipWriter, SpooledEntriesAndAnArchiveInPiecesGiveTheSameBytes) {
  std::string incompressible;
  for (std::uint32_t x = 1; incompressible.size() < 700000;) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run. The top
    // byte is taken because the low bits of such a generator repeat quickly and would compress;
    // the first x, 1103527590, gives 65.
    x = x * 1103515245u + 12345u;
    incompressible.push_back(static_cast<char>(x >> 24));
  }
  const std::pair<std::string, std::string> entries[] = {
      {"documents/1__a.pdf", incompressible}, {"documents/2__b.txt", "second"}, {"documents/3__empty", ""}};

  auto held = ZipWriter::create();
  auto spooled = ZipWriter::create();
  ASSERT_TRUE(held && spooled);
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE(held->add(name, content)) << name;
    ASSERT_TRUE(spooled->add_spooled(name, content)) << name;
  }
  // Only the spooled writer sees this duplicate, so the byte comparison below also proves that a
  // refused entry leaves no trace.
  auto again = spooled->add_spooled("documents/2__b.txt", "refused");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().stage, EntryFailure::Stage::Open);

  auto whole = held->finish();
  ASSERT_TRUE(whole) << whole.error();
  std::string pieces;
  std::size_t count = 0;
  auto finished = spooled->finish_into([&](std::string_view piece) {
    EXPECT_LE(piece.size(), 256u * 1024u);
    pieces.append(piece);
    ++count;
    return true;
  });
  ASSERT_TRUE(finished) << finished.error();
  // About 700000 bytes that barely compress, cut into pieces of at most 262144, need at least
  // three calls.
  EXPECT_GT(count, 2u);
  EXPECT_EQ(pieces, *whole);
  auto read = read_zip_entries(pieces);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].content, incompressible);
  EXPECT_EQ((*read)[2].content, "");

  auto stopped = ZipWriter::create();
  ASSERT_TRUE(stopped && stopped->add_spooled("x", incompressible));
  // Returning false from the callback tells finish_into to stop, which must surface as an error
  // and not as a short archive.
  auto ended = stopped->finish_into([](std::string_view) { return false; });
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "the archive's reader stopped");
}

}  // namespace
}  // namespace mendavor::zip
