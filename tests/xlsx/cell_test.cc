// The small pure functions of the reader: A1 references, date serials, date formats, string escapes,
// number texts and ISO dates.
#include "xlsx/cell.h"

#include <gtest/gtest.h>

#include "xlsx/number_format.h"
#include "xlsx/parts.h"
#include "xlsx/sheet_reader.h"

namespace mendavor::xlsx {
namespace {

using namespace std::chrono;

TEST(CellReference, ReadsAndWritesA1Names) {
  struct Case {
    const char* text;
    std::optional<CellPosition> expected;
  } cases[] = {
      {"A1", CellPosition{0, 0}},
      {"B3", CellPosition{2, 1}},
      {"z26", CellPosition{25, 25}},
      {"AA10", CellPosition{9, 26}},
      {"XFD1048576", CellPosition{1'048'575, 16'383}},
      {"XFE1", std::nullopt},      // one column too far
      {"A1048577", std::nullopt},  // one row too far
      {"AAAA1", std::nullopt},
      {"A0", std::nullopt},
      {"A01", std::nullopt},
      {"1A", std::nullopt},
      {"A", std::nullopt},
      {"", std::nullopt},
      {"A1 ", std::nullopt},
      {"A99999999999", std::nullopt},  // would overflow a 32-bit row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_cell_reference(c.text), c.expected) << c.text;
    if (c.expected) {
      std::string upper = c.text;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(cell_reference(c.expected->row, c.expected->column), upper);
    }
  }
}

TEST(DateSerial, FollowsBothDateSystems) {
  struct Case {
    double serial;
    DateSystem system;
    std::optional<DateTime> expected;
  } cases[] = {
      {1, DateSystem::Windows1900, DateTime{1900y / January / 1, 0ms}},
      {59, DateSystem::Windows1900, DateTime{1900y / February / 28, 0ms}},
      {60, DateSystem::Windows1900, std::nullopt},  // the 1900-02-29 that never was
      {61, DateSystem::Windows1900, DateTime{1900y / March / 1, 0ms}},
      {45292, DateSystem::Windows1900, DateTime{2024y / January / 1, 0ms}},
      {45292.75, DateSystem::Windows1900, DateTime{2024y / January / 1, 18h}},
      {0.5, DateSystem::Windows1900, DateTime{1899y / December / 31, 12h}},            // a time alone
      {45292.999999999, DateSystem::Windows1900, DateTime{2024y / January / 2, 0ms}},  // rounds past midnight
      {2958465, DateSystem::Windows1900, DateTime{9999y / December / 31, 0ms}},
      {2958466, DateSystem::Windows1900, std::nullopt},
      {-1, DateSystem::Windows1900, std::nullopt},
      {0, DateSystem::Mac1904, DateTime{1904y / January / 1, 0ms}},
      {43830, DateSystem::Mac1904, DateTime{2024y / January / 1, 0ms}},
      {43830.25, DateSystem::Mac1904, DateTime{2024y / January / 1, 6h}},
  };
  for (const auto& c : cases) EXPECT_EQ(date_from_serial(c.serial, c.system), c.expected) << c.serial;
}

TEST(DateFormat, TellsDatesFromNumbers) {
  struct Case {
    const char* code;
    bool date;
  } cases[] = {
      {"dd/mm/yyyy", true},
      {"yyyy-mm-dd;@", true},
      {"[$-413]d mmmm yyyy;@", true},
      {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", true},
      {"h:mm AM/PM", true},
      {"mmm-yy", true},
      {"General", false},
      {"0.00", false},
      {"#,##0.00 [$EUR]", false},
      {"[Red]#,##0.00;[Blue]-#,##0.00", false},
      {"0.00E+00", false},
      {"#,##0 \"days\"", false},  // quoted letters are literal text
      {"0\\d", false},            // so is an escaped one
      {"#,##0_);(#,##0)", false},
      {"[h]:mm:ss", false},  // elapsed time is a duration
      {"[mm]:ss", false},
      {"0;0;0;\"yyyy\"@", false},  // only the first section counts
  };
  for (const auto& c : cases) EXPECT_EQ(detail::is_date_format_code(c.code), c.date) << c.code;
  EXPECT_TRUE(detail::is_builtin_date_format(14));
  EXPECT_TRUE(detail::is_builtin_date_format(22));
  EXPECT_FALSE(detail::is_builtin_date_format(4));
  EXPECT_FALSE(detail::is_builtin_date_format(49));
}

TEST(StringEscapes, DecodeCharactersXmlCannotCarry) {
  struct Case {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"plain", "plain"},
      {"a_x000D_b", "a\rb"},
      {"_x005F_x0041_", "_x0041_"},            // an escaped underscore keeps the rest literal
      {"_x20AC_", "\xE2\x82\xAC"},             // €
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"_xD83D_", "\xEF\xBF\xBD"},             // a lone surrogate
      {"_x0000_", "\xEF\xBF\xBD"},             // no NUL inside texts
      {"_x12G4_", "_x12G4_"},
      {"_x123_", "_x123_"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::decode_escapes(c.raw), c.decoded) << c.raw;
}

TEST(NumberText, AcceptsWhatSpreadsheetsWriteOnly) {
  for (const char* good : {"0", "2024", "-1234.56", "1E-3", "1.5e+10", ".5", "5.", "+7", "0.30000000000000004"}) {
    EXPECT_TRUE(detail::is_number_text(good)) << good;
  }
  for (const char* bad : {"", "-", ".", "1e", "1,5", "abc", "inf", "nan", "0x10", "1e999", " 1", "1 2", "--1"}) {
    EXPECT_FALSE(detail::is_number_text(bad)) << bad;
  }
}

TEST(IsoDateTime, ReadsDateCellText) {
  EXPECT_EQ(detail::parse_iso_date_time("2024-03-05"), (DateTime{2024y / March / 5, 0ms}));
  EXPECT_EQ(detail::parse_iso_date_time("2024-03-05T14:07"), (DateTime{2024y / March / 5, 14h + 7min}));
  EXPECT_EQ(detail::parse_iso_date_time("2024-03-05T14:07:09.250Z"),
            (DateTime{2024y / March / 5, 14h + 7min + 9s + 250ms}));
  for (const char* bad :
       {"2024-02-30", "2024-3-5", "2024-03-05T24:00", "2024-03-05T14", "2024-03-05x", "05-03-2024", ""}) {
    EXPECT_EQ(detail::parse_iso_date_time(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace mendavor::xlsx
