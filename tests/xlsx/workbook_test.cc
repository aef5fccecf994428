// Reading workbooks: sheet order, the kinds of cell, dates in both date systems, sparse rows.
#include "xlsx/workbook.h"

#include <gtest/gtest.h>

#include "xlsx_builder.h"

namespace mendavor::xlsx {
namespace {

using namespace std::chrono;
using testing::XlsxBuilder;

Workbook open_ok(const std::string& bytes) {
  auto workbook = Workbook::open(bytes);
  if (!workbook) ADD_FAILURE() << workbook.error().message();
  // What is returned is a part of the local result and not the local itself, so it would not be
  // moved without std::move.
  return std::move(*workbook);
}

Grid read_ok(Workbook& workbook, std::size_t index) {
  auto grid = workbook.read_sheet(index);
  if (!grid) ADD_FAILURE() << grid.error().message();
  // After a refusal the caller gets an empty grid, so its checks on rows and columns fail in the
  // normal way.
  return grid ? std::move(*grid) : Grid{};
}

// Style indexes used below: 0 General, 1 built-in date (14), 2 custom date, 3 custom number,
// 4 built-in date-time (22), 5 elapsed hours (a duration, not a date).
XlsxBuilder with_styles(XlsxBuilder builder) {
  // The second list is indexed by a cell's s attribute: s="2" gives 164, which is "dd/mm/yyyy",
  // and s="5" gives 166, which is "[h]:mm". styles() replaces both lists, so a later call on the
  // same builder would undo these indexes.
  builder.styles({{164, "dd/mm/yyyy"}, {165, "#,##0.00"}, {166, "[h]:mm"}}, {0, 14, 164, 165, 22, 166});
  return builder;
}

TEST(Workbook, ListsWorksheetsInWorkbookOrderWithoutChartSheets) {
  XlsxBuilder builder;
  // These calls create sheet1.xml and sheet2.xml; the workbook part and its relationships are
  // replaced below.
  builder.sheet("Balans 2024", "").sheet("Notes", "");
  auto parts = builder.parts();
  // Put a chart sheet first and list the sheets in an order other than their part numbers.
  builder
      .part("xl/workbook.xml",
            std::string("<workbook xmlns=\"") + testing::kMainNs + "\" xmlns:r=\"" + testing::kRelNs +
                "\"><sheets><sheet name=\"Chart\" sheetId=\"9\" r:id=\"rIdChart\"/>"
                "<sheet name=\"Notes\" sheetId=\"2\" r:id=\"rId2\"/>"
                "<sheet name=\"Balans 2024\" sheetId=\"1\" r:id=\"rId1\" state=\"hidden\"/></sheets></workbook>")
      .part("xl/_rels/workbook.xml.rels",
            XlsxBuilder::relationships({{"rIdChart", "chartsheet", "chartsheets/sheet1.xml"},
                                        {"rId1", "worksheet", "worksheets/sheet1.xml"},
                                        {"rId2", "worksheet", "/xl/worksheets/sheet2.xml"}}));
  // The chart sheet's part is not in the archive, so opening must not depend on it. One target is
  // relative to xl/ and the other starts at the root of the package; both have to lead to their
  // sheet.
  Workbook workbook = open_ok(builder.build());
  // The order is that of the workbook part, although Notes is sheet2.xml, and the hidden sheet is
  // listed like the other.
  EXPECT_EQ(workbook.sheet_names(), (std::vector<std::string>{"Notes", "Balans 2024"}));
  // The replaced workbook part has no workbookPr, so this is the date system used when none is
  // given.
  EXPECT_EQ(workbook.date_system(), DateSystem::Windows1900);
  EXPECT_TRUE(read_ok(workbook, 0).empty());
}

TEST(Workbook, ReadsEveryKindOfCell) {
  // The cells below use the style indexes set here and the positions in the shared strings list,
  // so moving an item in either changes what they mean. The _x000D_ in the fourth string is the
  // escape for a carriage return; with the line feed after it, it must read as "\r\n".
  XlsxBuilder builder = with_styles(XlsxBuilder{});
  builder
      .shared_strings({
          "<si><t>Rekening</t></si>",
          "<si><r><rPr><b/></rPr><t>Correctie </t></r><r><t xml:space=\"preserve\">begin balans</t></r></si>",
          "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh><phoneticPr fontId=\"1\"/></si>",
          "<si><t>line_x000D_\nbreak &amp; &lt;tag&gt;</t></si>",
          "<si/>",
      })
      .sheet("Data",
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
             "t=\"s\"><v>2</v></c>"
             "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>0100 Gebouwen</t></is></c>"
             "<c r=\"B2\" t=\"inlineStr\"><is><r><t>rich</t></r><r><t> inline</t></r></is></c>"
             "<c r=\"C2\"><v>1234.5</v></c><c r=\"D2\"><v>1E-3</v></c><c r=\"E2\"><v>0.30000000000000004</v></c></row>"
             "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c>"
             "<c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D3\"><f>C2*2</f><v>2469</v></c>"
             "<c r=\"E3\" t=\"str\"><f>A1&amp;\"x\"</f><v>Rekeningx</v></c></row>"
             "<row r=\"4\"><c r=\"A4\" s=\"3\"><v>-250</v></c><c r=\"B4\" t=\"d\"><v>2024-03-05T14:07:00</v></c>"
             "<c r=\"C4\"><f>NA()</f></c><c r=\"D4\" t=\"inlineStr\"><is><t/></is></c>"
             "<c r=\"E4\" s=\"5\"><v>1.5</v></c></row>");
  Workbook workbook = open_ok(builder.build());
  Grid grid = read_ok(workbook, 0);
  // These stop the test on a mismatch, since the loop below addresses cells by position in a grid
  // of 4 by 5.
  ASSERT_EQ(grid.rows(), 4u);
  ASSERT_EQ(grid.columns(), 5u);

  // Rows and columns count from 0, so {2, 3} is D3. Note the difference between Empty and Text
  // with an empty text: C4 has a formula but no value, while E1 and D4 hold a string that happens
  // to be empty.
  struct Expect {
    std::size_t row, column;
    CellKind kind;
    std::string text;
  } expected[] = {
      {0, 0, CellKind::Text, "Rekening"},
      {0, 1, CellKind::Text, "Correctie begin balans"},
      {0, 2, CellKind::Text, "漢字"},  // the phonetic reading is no part of the text
      {0, 3, CellKind::Text, "line\r\nbreak & <tag>"},
      {0, 4, CellKind::Text, ""},
      {1, 0, CellKind::Text, "0100 Gebouwen"},
      {1, 1, CellKind::Text, "rich inline"},
      {1, 2, CellKind::Number, "1234.5"},
      {1, 3, CellKind::Number, "1E-3"},  // exactly as written
      {1, 4, CellKind::Number, "0.30000000000000004"},
      {2, 0, CellKind::Boolean, "true"},
      {2, 1, CellKind::Boolean, "false"},
      {2, 2, CellKind::Error, "#DIV/0!"},
      {2, 3, CellKind::Number, "2469"},  // a formula gives its cached result
      {2, 4, CellKind::Text, "Rekeningx"},
      {3, 0, CellKind::Number, "-250"},  // a custom number format is no date
      {3, 1, CellKind::Date, "2024-03-05T14:07:00"},
      {3, 2, CellKind::Empty, ""},  // a formula without a cached result
      {3, 3, CellKind::Text, ""},
      {3, 4, CellKind::Number, "1.5"},  // elapsed time stays a number
  };
  for (const auto& e : expected) {
    const Cell& cell = grid.at(e.row, e.column);
    // The cell is named in A1 style, so a failure can be looked up in the XML above.
    EXPECT_EQ(cell.kind, e.kind) << cell_reference(e.row, e.column);
    EXPECT_EQ(cell.text, e.text) << cell_reference(e.row, e.column);
  }
  // The typed values are checked apart from the text. 1234.5 can be stored exactly in a double, so
  // comparing with == is sound.
  EXPECT_TRUE(grid.at(2, 0).boolean);
  EXPECT_EQ(grid.at(1, 2).number(), 1234.5);
  EXPECT_EQ(grid.at(3, 1).date, (DateTime{2024y / March / 5, 14h + 7min}));
}

TEST(Workbook, ReadsDateCellsInBothDateSystems) {
  // Both date systems read the same row, so the workbook's setting alone accounts for the
  // different dates.
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45292</v></c><c r=\"B1\" s=\"2\"><v>45292</v></c>"
      "<c r=\"C1\" s=\"4\"><v>45292.75</v></c><c r=\"D1\"><v>45292</v></c><c r=\"E1\" s=\"1\"><v>-5</v></c>"
      "<c r=\"F1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"G1\" s=\"1\"><v>+45292</v></c></row>";
  // Serial 45292 is 1 January 2024 in the 1900 system. The 1904 system starts 1462 days later,
  // which makes it 2 January 2028. The fraction .75 is three quarters of a day, or 18 hours.
  struct Case {
    bool mac;
    DateTime date;
    DateTime date_time;
  } cases[] = {
      {false, DateTime{2024y / January / 1, 0ms}, DateTime{2024y / January / 1, 18h}},
      {true, DateTime{2028y / January / 2, 0ms}, DateTime{2028y / January / 2, 18h}},
  };
  for (const auto& c : cases) {
    XlsxBuilder builder = with_styles(XlsxBuilder{});
    builder.shared_strings({"<si><t>tekst</t></si>"}).sheet("Dates", rows);
    if (c.mac) builder.date1904();
    Workbook workbook = open_ok(builder.build());
    EXPECT_EQ(workbook.date_system(), c.mac ? DateSystem::Mac1904 : DateSystem::Windows1900);
    Grid grid = read_ok(workbook, 0);
    // Needed before row[6] is used: G1, the seventh cell, is the last one.
    ASSERT_EQ(grid.columns(), 7u);
    auto row = grid.row(0);
    EXPECT_EQ(row[0].kind, CellKind::Date);  // built-in date format
    EXPECT_EQ(row[0].date, c.date);
    EXPECT_EQ(row[0].text, "45292");         // the serial stays available
    EXPECT_EQ(row[1].kind, CellKind::Date);  // custom date format
    EXPECT_EQ(row[1].date, c.date);
    EXPECT_EQ(row[2].kind, CellKind::Date);
    EXPECT_EQ(row[2].date, c.date_time);
    EXPECT_EQ(row[3].kind, CellKind::Number);  // the same serial without a date style
    EXPECT_EQ(row[4].kind, CellKind::Number);  // no date before the epoch
    EXPECT_EQ(row[5].kind, CellKind::Text);    // a date style on a text cell changes nothing
    EXPECT_EQ(row[6].date, c.date);            // a serial written with a plus sign
  }
}

TEST(Workbook, GridSpansOnlyTheUsedRangeOfASparseSheet) {
  XlsxBuilder builder;
  // Cells without a reference follow the one before them, so row 7 fills B, C, E and F. The
  // unnumbered row becomes row 8, and its unnumbered cell A8. A1 and G9 carry a style but no value
  // and must not stretch the range.
  builder.sheet("Sparse",
                "<row r=\"1\"><c r=\"A1\" s=\"0\"/></row>"  // a styled cell without a value is not used
                "<row r=\"3\" spans=\"2:4\"><c r=\"C3\"><v>1</v></c></row>"
                "<row r=\"7\"><c r=\"B7\"><v>2</v></c><c><v>3</v></c><c r=\"E7\"><v>4</v></c><c><v>5</v></c></row>"
                "<row><c><v>6</v></c></row>"  // no row number: the row after the last one
                "<row r=\"9\"><c r=\"G9\" s=\"0\"/></row>");
  Workbook workbook = open_ok(builder.build());
  Grid grid = read_ok(workbook, 0);
  // Counted from 0, so 2 is row 3. Column A comes in through A8 alone.
  EXPECT_EQ(grid.first_row(), 2u);
  EXPECT_EQ(grid.first_column(), 0u);
  ASSERT_EQ(grid.rows(), 6u);     // rows 3 to 8
  ASSERT_EQ(grid.columns(), 6u);  // columns A to F
  // Positions are relative to the first used row and column: (4, 1) is row 3 + 4 = 7, column B.
  auto text_at = [&](std::size_t r, std::size_t c) { return grid.at(r, c).text; };
  EXPECT_EQ(text_at(0, 2), "1");
  EXPECT_EQ(text_at(4, 1), "2");
  EXPECT_EQ(text_at(4, 2), "3");  // follows B7 without a reference
  EXPECT_EQ(text_at(4, 4), "4");
  EXPECT_EQ(text_at(4, 5), "5");
  EXPECT_EQ(text_at(5, 0), "6");
  // Row 4 does not occur in the sheet at all, and D7 is a gap within a row; both must still be
  // there as empty cells.
  EXPECT_TRUE(grid.at(1, 0).empty());
  EXPECT_TRUE(grid.at(4, 3).empty());
  for (std::size_t r = 0; r < grid.rows(); ++r) EXPECT_EQ(grid.row(r).size(), grid.columns());
}

TEST(Workbook, ReadsSheetsByNameAndStrictNamespaces) {
  // The workbook part and the second sheet use the strict namespaces; the other parts keep the
  // usual ones, so the two are mixed within one file.
  const std::string strict_main = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string strict_rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  XlsxBuilder builder;
  builder.sheet("Eerste", "")
      .sheet("Tweede", "")
      .part("xl/workbook.xml", "<workbook xmlns=\"" + strict_main + "\" xmlns:r=\"" + strict_rel +
                                   "\"><sheets><sheet name=\"Eerste\" sheetId=\"1\" r:id=\"rId1\"/>"
                                   "<sheet name=\"Tweede\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>")
      .part("xl/worksheets/sheet2.xml",
            "<worksheet xmlns=\"" + strict_main +
                "\"><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>strict</t></is></c></row></sheetData>"
                "</worksheet>");
  Workbook workbook = open_ok(builder.build());
  // The second sheet is asked for on purpose: the first is empty, so picking the wrong one would
  // show in the row count.
  auto grid = workbook.read_sheet("Tweede");
  ASSERT_TRUE(grid) << grid.error().message();
  ASSERT_EQ(grid->rows(), 1u);
  EXPECT_EQ(grid->at(0, 0).text, "strict");
  // The grid holds one cell, so position (0, 0) does not say where it came from; the first row and
  // column do.
  EXPECT_EQ(cell_reference(grid->first_row(), grid->first_column()), "B2");
}

TEST(Workbook, IgnoresCellsOfOtherNamespaces) {
  XlsxBuilder builder;
  // The foreign elements have the same local names, row, c and v. Matching by local name alone
  // would count Z99 and stretch the grid to 99 rows and 26 columns.
  builder.sheet("S",
                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                "<x14:row xmlns:x14=\"urn:other\"><x14:c r=\"Z99\"><x14:v>9</x14:v></x14:c></x14:row>");
  Workbook workbook = open_ok(builder.build());
  Grid grid = read_ok(workbook, 0);
  EXPECT_EQ(grid.rows(), 1u);
  EXPECT_EQ(grid.columns(), 1u);
}

}  // namespace
}  // namespace mendavor::xlsx
