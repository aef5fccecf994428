// CSV cells: quoted per RFC 4180 where needed, formula-like texts neutralised either way.
#include "core/csv_cells.h"

#include <gtest/gtest.h>

namespace mendavor {
namespace {

TEST(CsvCells, QuotedWhereNeededAndFormulasNeutralised) {
  struct Case {
    std::string_view text;
    std::string_view plain;   // append_csv_cell with ';'
    std::string_view quoted;  // append_quoted_csv_cell
  };
  const Case cases[] = {
      {"DE123", "DE123", "\"DE123\""},
      {"", "", "\"\""},
      {"a;b", "\"a;b\"", "\"a;b\""},
      {"a,b", "a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
      {"cr\r", "\"cr\r\"", "\"cr\r\""},
      {"=1+1", "'=1+1", "\"'=1+1\""},
      {"+31", "'+31", "\"'+31\""},
      {"-5", "'-5", "\"'-5\""},
      {"@SUM(A1)", "'@SUM(A1)", "\"'@SUM(A1)\""},
      {"=a;b", "\"'=a;b\"", "\"'=a;b\""},
      {"a=b", "a=b", "\"a=b\""},
      // Spreadsheets skip white space before a formula's sign.
      {"\t=HYPERLINK(1)", "'\t=HYPERLINK(1)", "\"'\t=HYPERLINK(1)\""},
      {"\r+1", "\"'\r+1\"", "\"'\r+1\""},
      {"\t\t -1", "'\t\t -1", "\"'\t\t -1\""},
      {"\n@x", "\"'\n@x\"", "\"'\n@x\""},
      {"\tplain", "\tplain", "\"\tplain\""},
      {"\t", "\t", "\"\t\""},
      // NUL bytes are left out, also where they would hide a formula.
      {std::string_view("a\0b", 3), "ab", "\"ab\""},
      {std::string_view("\0=1", 3), "'=1", "\"'=1\""},
      {std::string_view("\0", 1), "", "\"\""},
  };
  for (const Case& c : cases) {
    std::string plain;
    append_csv_cell(plain, c.text, ';');
    EXPECT_EQ(plain, c.plain) << c.text;
    std::string quoted;
    append_quoted_csv_cell(quoted, c.text);
    EXPECT_EQ(quoted, c.quoted) << c.text;
  }
}

}  // namespace
}  // namespace mendavor
