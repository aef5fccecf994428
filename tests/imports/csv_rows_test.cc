// The CSV text of the imports: the splitter, the blank-row rule and the header lookup.
#include <gtest/gtest.h>

#include "imports/csv_rows.h"

namespace mendavor::imports {
namespace {

using namespace std::string_literals;

TEST(CsvRows, TheSplitterTable) {
  struct Case {
    std::string text;
    CsvRows rows;
  };
  const Case cases[] = {
      {"", {}},
      {"a;b\nc;d\n", {{"a", "b"}, {"c", "d"}}},
      {"a;b\r\nc;d", {{"a", "b"}, {"c", "d"}}},  // CR LF ends a row; a last line needs no LF
      {"a;b\rc;d\r", {{"a", "bc", "d"}}},        // a CR alone ends nothing
      {"a;;\n", {{"a", "", ""}}},                // empty fields count
      {";\n", {{"", ""}}},
      {"\n\n", {{""}, {""}}},                           // blank lines stay for the reader to drop
      {"\"a;b\nc\";d\n", {{"a;b\nc", "d"}}},            // quoted ; and LF stay in the field
      {"\"say \"\"hi\"\"\";x", {{"say \"hi\"", "x"}}},  // a doubled quote is one quote
      {"\"\";x", {{"", "x"}}},
      {"ab\"c\";d", {{"ab\"c\"", "d"}}},                      // a quote inside a field is a character
      {"\"ab\"cd;e", {{"abcd", "e"}}},                        // after a closing quote the field goes on
      {"\"open;never\nclosed", {{"open;never\nclosed"}}},     // an unclosed quote runs to the end
      {"\"a\r\nb\"", {{"a\r\nb"}}},                           // inside quotes a CR is kept
      {"\"\"", {}},                                           // an empty quoted field alone adds no row
      {" a ; b ", {{" a ", " b "}}},                          // no trimming here
      {"a,b\tc", {{"a,b\tc"}}},                               // no other separator
      {"\xEF\xBB\xBF\xEF\xBB\xBFid;naam", {{"id", "naam"}}},  // every leading byte-order mark goes
      {"\xEF\xBB\xBF\"id\";x", {{"\"id\"", "x"}}},            // after the mark a quote is a character
      {"a;\xEF\xBB\xBF"
       "b",
       {{"a",
         "\xEF\xBB\xBF"
         "b"}}},  // only the first field loses marks
  };
  for (const Case& c : cases) EXPECT_EQ(parse_csv_rows(c.text), c.rows) << c.text;
}

TEST(CsvRows, ReadingAnUploadDecodesLossilyAndDropsBlankRowsOnly) {
  CsvRows rows = read_csv_text("id;naam\n\n   \n\t\xE2\x80\x83\n;\nR1;Caf\xE9\nR2;\"x\n");
  const CsvRows want = {{"id", "naam"}, {"", ""}, {"R1", "Caf\xEF\xBF\xBD"}, {"R2", "x\n"}};
  EXPECT_EQ(rows, want);
}

TEST(CsvRows, HeadersMatchByBytesWithAsciiCaseFolded) {
  const CsvRow header = {"ID", " naam", "Naam", "naam", "straße", "STRASSE", "\xC3\x89tat"};
  struct Case {
    std::string_view name;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"id", 0},           {"naam", 2},  // the first match wins; a header with a space matches nothing
      {"straße", 4},       {"strasse", 5},     {"\xC3\xA9tat", std::nullopt},  // only A-Z fold
      {"i", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_header(header, c.name), c.index) << c.name;

  const CsvRow row = {"R1"};
  EXPECT_EQ(cell_at(row, 0), "R1");
  EXPECT_EQ(cell_at(row, 3), "");  // a short row reads empty
  EXPECT_EQ(cell_at(row, std::nullopt), "");
}

}  // namespace
}  // namespace mendavor::imports
