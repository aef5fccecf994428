// What the reader refuses: broken files, missing parts, hostile XML, and everything over a cap.
// Every refusal is an import error with a text of the reader's own; nothing crashes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "xlsx/workbook.h"
#include "xlsx_builder.h"

namespace mendavor::xlsx {
namespace {

using testing::XlsxBuilder;
using testing::ZipEntry;

// The refusal text of opening `bytes` and reading its first sheet, or "" when both succeed.
std::string refusal_of(const std::string& bytes, const Limits& limits = {}) {
  // Opening and reading are tried in turn, and the caller gets just the text, so a test that
  // expects a refusal does not depend on which of the two stages gave it.
  auto workbook = Workbook::open(bytes, limits);
  if (!workbook) {
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns a string. An error of the wrong kind is recorded, and its text is
    // still returned for the caller to compare.
    EXPECT_TRUE(workbook.error().is(DomainError::Kind::Import)) << workbook.error().message();
    return workbook.error().text();
  }
  // A workbook without sheets opens, and asking it for sheet 0 would add a refusal of its own. The
  // shared strings and styles cases further down have no sheet, so their refusal has to come from
  // opening.
  if (workbook->sheet_names().empty()) return "";
  auto grid = workbook->read_sheet(0);
  if (!grid) {
    EXPECT_TRUE(grid.error().is(DomainError::Kind::Import)) << grid.error().message();
    return grid.error().text();
  }
  return "";
}

// Where the packed data of `name` begins: after its local header, name and extra field.
std::size_t data_offset(const std::string& zip, const std::string& name) {
  // Looks for the signature of a local header instead of following the central directory. The same
  // four bytes may also turn up by chance inside packed data; such a hit is passed over unless the
  // wanted name follows it.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 1)) {
    std::uint16_t name_length = 0, extra_length = 0;
    // The fixed part of a local header is 30 bytes, with the name length at 26 and the extra field
    // length at 28, both little-endian; memcpy reads them at any alignment but expects a
    // little-endian host. The 24 characters of "xl/worksheets/sheet1.xml" without an extra field
    // put the data at header + 54.
    std::memcpy(&name_length, zip.data() + at + 26, 2);
    std::memcpy(&extra_length, zip.data() + at + 28, 2);
    if (zip.compare(at + 30, name_length, name) == 0) return at + 30 + name_length + extra_length;
  }
  // Marks the test as failed without ending it; the 0 below just gives the caller a value to go on
  // with.
  ADD_FAILURE() << "no part " << name;
  return 0;
}

// The data goes into the part unescaped, so broken markup reaches the reader as written. The
// single sheet becomes 'xl/worksheets/sheet1.xml', the name that the refusal texts expect.
std::string one_sheet(const std::string& sheet_data) {
  return XlsxBuilder{}.sheet("Data", sheet_data).build();
}

TEST(UntrustedXlsx, RefusesFilesThatAreNoWorkbook) {
  std::string good = one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  std::string corrupted = XlsxBuilder{}.sheet("Data", std::string(4000, ' ')).build();
  // Damage the packed bytes of a part without touching the archive's headers.
  std::size_t at = data_offset(corrupted, "xl/worksheets/sheet1.xml");
  // The mask is not zero, so each of the eight bytes changes (0x00 becomes 0x5A). They open the
  // deflate stream, while the sizes, checksum and directory stay as they were: the archive still
  // opens and the damage shows when the part is unpacked.
  for (std::size_t i = 0; i < 8; ++i) corrupted[at + i] = static_cast<char>(corrupted[at + i] ^ 0x5A);

  // The main part is found through the same relationship type as in a workbook, so it is what the
  // part contains that has to give it away.
  std::string docx = testing::zip_entries(
      {{"_rels/.rels", XlsxBuilder::relationships({{"rId1", "officeDocument", "word/document.xml"}})},
       {"word/document.xml", "<w:document xmlns:w=\"urn:word\"/>"}});
  // The part holds a plain word and no real binary workbook, so the refusal cannot rest on reading
  // its records.
  std::string xlsb = testing::zip_entries(
      {{"_rels/.rels", XlsxBuilder::relationships({{"rId1", "officeDocument", "xl/workbook.bin"}})},
       {"xl/workbook.bin", "binary"}});

  // Texts are compared whole, so rewording a refusal in the reader means changing it here too. The
  // truncated case still begins with a correct local header, but a ZIP keeps its directory at the
  // end, and half a file has lost it.
  struct Case {
    const char* what;
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"text", "Rekening;Saldo\n0100;12,50\n", "the file is not an xlsx workbook (not a ZIP archive)"},
      {"truncated", good.substr(0, good.size() / 2), "the file is not an xlsx workbook (not a ZIP archive)"},
      {"old xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       "the file is an old-style (.xls) or password-protected workbook; save it as .xlsx without a password"},
      {"damaged part", corrupted, "the spreadsheet is damaged: part 'xl/worksheets/sheet1.xml' cannot be unpacked"},
      {"zip of something else", testing::zip_entries({{"readme.txt", "hello"}}),
       "the file is not an xlsx workbook (it has no workbook part)"},
      {"word document", docx, "the file is not an xlsx workbook (its main part is no workbook)"},
      {"binary workbook", xlsb, "binary workbooks (.xlsb) are not supported; save the file as .xlsx"},
      {"no workbook part", XlsxBuilder{}.sheet("Data", "").without("xl/workbook.xml").build(),
       "the file is not an xlsx workbook (its workbook part 'xl/workbook.xml' is missing)"},
      {"shared strings missing", XlsxBuilder{}.sheet("Data", "").without("xl/sharedStrings.xml").build(),
       "the spreadsheet is damaged: part 'xl/sharedStrings.xml' is missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.bytes), c.refusal) << c.what;
}

TEST(UntrustedXlsx, RefusesMissingSheets) {
  XlsxBuilder builder;
  // Both sheets get an entry in the workbook part and a relationship. Dropping sheet2.xml leaves
  // those in place, so the workbook opens, lists 'Gone' and reads 'Data'; the gap shows when
  // 'Gone' itself is read.
  builder.sheet("Data", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").sheet("Gone", "");
  auto missing_part = Workbook::open(builder.without("xl/worksheets/sheet2.xml").build());
  ASSERT_TRUE(missing_part) << missing_part.error().message();
  EXPECT_EQ(missing_part->sheet_names(), (std::vector<std::string>{"Data", "Gone"}));
  EXPECT_TRUE(missing_part->read_sheet(0));
  EXPECT_EQ(missing_part->read_sheet(1).error().text(),
            "the spreadsheet is damaged: the part of sheet 'Gone' is missing");
  // Indexes start at 0 but the text counts from 1: index 2 is worksheet number 3.
  EXPECT_EQ(missing_part->read_sheet(2).error().text(), "the workbook has no worksheet number 3 (it has 2)");
  EXPECT_EQ(missing_part->read_sheet("Nope").error().text(), "the workbook has no worksheet named 'Nope'");

  // With an empty relationship list the sheet's rId1 leads nowhere. Unlike a missing part, this is
  // refused on opening, before any sheet is read.
  auto no_relationship = Workbook::open(
      XlsxBuilder{}.sheet("Data", "").part("xl/_rels/workbook.xml.rels", XlsxBuilder::relationships({})).build());
  EXPECT_EQ(no_relationship.error().text(), "the spreadsheet is damaged: sheet 'Data' has no part");

  // An empty list of sheets is no error; refusal_of relies on this when it returns "" for such a
  // workbook.
  auto no_sheets = Workbook::open(XlsxBuilder{}.build());
  ASSERT_TRUE(no_sheets);
  EXPECT_TRUE(no_sheets->sheet_names().empty());
}

TEST(UntrustedXlsx, RefusesCellsTheirTypeDoesNotAllow) {
  // The builder has no shared strings here, so index 7 is out of range, and -1 must be reported as
  // written and not wrap round to a huge index. A decimal comma, as in '12,50', is not accepted in
  // a number.
  struct Case {
    std::string cell;
    const char* refusal;
  } cases[] = {
      {"<c r=\"B3\"><v>12,50</v></c>", "sheet 'Data': cell B3 holds '12,50', which is not a number"},
      {"<c r=\"B3\" t=\"s\"><v>7</v></c>", "sheet 'Data': cell B3 refers to shared string '7', which does not exist"},
      {"<c r=\"B3\" t=\"s\"><v>-1</v></c>", "sheet 'Data': cell B3 refers to shared string '-1', which does not exist"},
      {"<c r=\"B3\" t=\"b\"><v>yes</v></c>", "sheet 'Data': cell B3 holds 'yes', which is not a boolean"},
      {"<c r=\"B3\" t=\"d\"><v>5 maart</v></c>", "sheet 'Data': cell B3 holds '5 maart', which is not a date"},
      {"<c r=\"B3\" t=\"x\"><v>1</v></c>", "sheet 'Data': cell B3 has the unknown type 'x'"},
      {"<c r=\"B0\"><v>1</v></c>", "sheet 'Data': 'B0' is not a valid cell reference"},
  };
  for (const auto& c : cases) {
    // The row around the cell is number 3, in agreement with the B3 references, so the cell's own
    // content is what gets refused.
    EXPECT_EQ(refusal_of(one_sheet("<row r=\"3\">" + c.cell + "</row>")), c.refusal) << c.cell;
  }
  // Rows run from 1 to 1048576 (2 to the power 20); these two numbers lie just outside either end.
  EXPECT_EQ(refusal_of(one_sheet("<row r=\"0\"/>")), "sheet 'Data': '0' is not a valid row number");
  EXPECT_EQ(refusal_of(one_sheet("<row r=\"1048577\"/>")), "sheet 'Data': '1048577' is not a valid row number");
}

TEST(UntrustedXlsx, RefusesHostileXml) {
  // Each level repeats the one before it 8 times: a is 10 characters, b 80, c 640 and d 5120, so
  // the cell would grow to 4 x 5120 = 20480. That is far below the caps, so the refusal has to
  // come from the declaration and not from the size.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<worksheet xmlns=\"" +
      std::string(testing::kMainNs) +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" "
      "t=\"inlineStr\"><is><t>&d;&d;&d;&d;</t></is></c></row></sheetData></worksheet>";
  // An entity that would pull a local file into a cell. Whether that file exists makes no
  // difference to the expected refusal.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<worksheet xmlns=\"" +
      std::string(testing::kMainNs) +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>";
  // One text serves both parts, because having a document type decides it and not what the type
  // declares.
  const char* doctype =
      "the spreadsheet part 'xl/worksheets/sheet1.xml' declares a document type, which is not allowed";
  // sheet() is still needed although its part is replaced: it makes the workbook entry and the
  // relationship that lead the reader to sheet1.xml.
  EXPECT_EQ(refusal_of(XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", laughs).build()), doctype);
  EXPECT_EQ(refusal_of(XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", external).build()), doctype);
  // libxml2 reads 4 bytes, then 4096 at a time: these paddings split the declaration over two reads.
  for (std::size_t padding = 4060; padding < 4075; ++padding) {
    // The first 21 characters of laughs are its XML declaration, which may stand only at the very
    // start, so they are cut off before the text goes behind the comment. The document type then
    // begins at 29 + padding. With 4066 that is 4095: five bytes of '<!DOCTYPE' fall before the
    // boundary at 4100 and four after it.
    std::string late = "<?xml version=\"1.0\"?><!--" + std::string(padding, 'x') + " -->" + laughs.substr(21);
    EXPECT_EQ(refusal_of(XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", late).build()), doctype)
        << padding;
  }
  EXPECT_EQ(refusal_of(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")),
            "the spreadsheet part 'xl/worksheets/sheet1.xml' is not well-formed XML (line 1)");
  // XML itself knows just amp, lt, gt, quot and apos; nbsp would need a declaration, and declaring
  // it takes a document type.
  EXPECT_EQ(refusal_of(one_sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>")),
            "the spreadsheet part 'xl/worksheets/sheet1.xml' is not well-formed XML (line 1)");
  // A start tag that is cut off, in a part other than a sheet: the text must name the part that
  // failed.
  EXPECT_EQ(refusal_of(XlsxBuilder{}.sheet("Data", "").part("xl/styles.xml", "<styleSheet").build()),
            "the spreadsheet part 'xl/styles.xml' is not well-formed XML (line 1)");
}

TEST(UntrustedXlsx, RefusesAZipBombBeforeUnpackingIt) {
  // 40 MiB of spaces inside the sheet: a few kilobytes packed, over the 32 MiB part cap unpacked.
  std::string sheet = XlsxBuilder::worksheet(std::string(40 * kMebibyte, ' '));
  std::string bomb = XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", std::move(sheet)).build();
  // Shows that the archive is small, so the refusal below comes from the unpacked size and not
  // from the size of the file. Packed without compression it would be over 40 MiB and stop here.
  ASSERT_LT(bomb.size(), 200'000u);
  EXPECT_EQ(refusal_of(bomb),
            "the spreadsheet is too large: part 'xl/worksheets/sheet1.xml' unpacks to more than 32 MiB");
}

// Sets the uncompressed size that the archive declares for `name`, in its local header and in the
// central directory, leaving the packed data as it is.
void declare_size(std::string& zip, const std::string& name, std::uint32_t size) {
  // Overwrites four bytes in place in each header of this kind that carries the name. The archive
  // keeps its length, so the offsets stored elsewhere in it stay right.
  auto patch = [&](const char* signature, std::size_t name_length_at, std::size_t name_at, std::size_t size_at) {
    for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
      std::uint16_t length = 0;
      std::memcpy(&length, zip.data() + at + name_length_at, 2);
      if (zip.compare(at + name_at, length, name) == 0) std::memcpy(zip.data() + at + size_at, &size, 4);
    }
  };
  // The offsets differ between the two kinds of header: name length, name and uncompressed size
  // are at 26, 30 and 22 in a local header, and at 28, 46 and 24 in the central directory. Both
  // are patched so that they agree with each other.
  patch("PK\x03\x04", 26, 30, 22);
  patch("PK\x01\x02", 28, 46, 24);
}

TEST(UntrustedXlsx, CountsWhatIsUnpackedNotWhatIsDeclared) {
  Limits limits;
  // The cap lies between the declared 100 bytes and the real size of just over 1 MiB, so a check
  // of the declared size alone would let the part through.
  limits.max_part_bytes = 64 * 1024;
  std::string sheet = XlsxBuilder::worksheet(std::string(1 * kMebibyte, ' '));
  std::string liar = XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", sheet).build();
  declare_size(liar, "xl/worksheets/sheet1.xml", 100);
  // libzip unpacks past the declared size; only the count of unpacked bytes stops it.
  EXPECT_EQ(refusal_of(liar, limits),
            "the spreadsheet is too large: part 'xl/worksheets/sheet1.xml' unpacks to more than 65536 bytes");
}

TEST(UntrustedXlsx, RefusesWhatPassesACap) {
  // Three cells, tried against a cap of 2 and a cap of 3: reaching a cap is allowed, passing it is
  // not.
  std::string row_of_three =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c></row>";
  std::string padding(150'000, ' ');  // whitespace inside sheetData: unpacked bytes, no cells
  std::string eleven_sheets = std::string("<workbook xmlns=\"") + testing::kMainNs + "\"><sheets>";
  // These entries have neither name nor relationship, so the count has to be checked before their
  // attributes matter. The archive itself has seven parts, within the cap of 10, so it is the
  // number of sheets that is refused.
  for (int i = 0; i < 11; ++i) eleven_sheets += "<sheet/>";
  eleven_sheets += "</sheets></workbook>";

  // A Limits that names one cap leaves the others at their defaults. In the grid cases two cells
  // are enough: A1:Z1000 spans 26 x 1000 = 26000 cells. The whole sheet is 16384 x 1048576, or 2
  // to the power 34, which a 32-bit product would turn into 0.
  struct Case {
    const char* what;
    Limits limits;
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"file", Limits{.max_file_bytes = 100}, one_sheet(""),
       "the spreadsheet is too large: the file is larger than 100 bytes"},
      {"parts", Limits{.max_parts = 3}, one_sheet(""), "the spreadsheet has too many parts (more than 3)"},
      {"cells", Limits{.max_cells = 2}, one_sheet(row_of_three), "sheet 'Data': it has too many cells (more than 2)"},
      {"cells exactly at the cap", Limits{.max_cells = 3}, one_sheet(row_of_three), ""},
      {"grid", Limits{.max_grid_cells = 1000},
       one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1000\"><c r=\"Z1000\"><v>2</v></c></row>"),
       "sheet 'Data': the used range A1:Z1000 is too large (more than 1000 cells)"},
      {"grid of the whole sheet", Limits{},
       one_sheet(
           "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>"),
       "sheet 'Data': the used range A1:XFD1048576 is too large (more than 1000000 cells)"},
      {"shared strings", Limits{.max_shared_strings = 2},
       XlsxBuilder{}.shared_strings({"<si><t>a</t></si>", "<si><t>b</t></si>", "<si><t>c</t></si>"}).build(),
       "the spreadsheet has too many shared strings (more than 2)"},
      {"styles", Limits{.max_styles = 2}, XlsxBuilder{}.styles({}, {0, 14, 22}).build(),
       "the spreadsheet has too many styles (more than 2)"},
      {"sheets", Limits{.max_parts = 10},
       XlsxBuilder{}.sheet("Data", "").part("xl/workbook.xml", eleven_sheets).build(),
       "the spreadsheet has too many sheets (more than 10)"},
      {"part", Limits{.max_part_bytes = 100'000}, one_sheet(padding),
       "the spreadsheet is too large: part 'xl/worksheets/sheet1.xml' unpacks to more than 100000 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.bytes, c.limits), c.refusal) << c.what;

  // The total counts every part unpacked over the workbook's life: two sheets fit one by one, not
  // together.
  Limits limits{.max_part_bytes = 200'000, .max_total_bytes = 250'000};
  // Each sheet unpacks to a little over 150,000 bytes, below the part cap of 200,000. The first
  // fits the total of 250,000, and the second would bring it past 300,000. Both must be read from
  // the same Workbook for the count to add up.
  auto workbook = Workbook::open(XlsxBuilder{}.sheet("One", padding).sheet("Two", padding).build(), limits);
  ASSERT_TRUE(workbook) << workbook.error().message();
  EXPECT_TRUE(workbook->read_sheet(0));
  EXPECT_EQ(workbook->read_sheet(1).error().text(),
            "the spreadsheet is too large: it unpacks to more than 250000 bytes");
}

// Mangled sheets and archives must give a grid or a refusal, never a crash (run under the
// sanitizers to see memory errors too).
TEST(UntrustedXlsx, NeverCrashesOnMangledInput) {
  // The undamaged input covers rich and phonetic text, a styled date, cells without references and
  // a formula, so that a changed byte can land in many different paths of the reader.
  XlsxBuilder builder;
  builder.styles({{164, "dd/mm/yyyy"}}, {0, 164})
      .shared_strings({"<si><r><t>a</t></r><rPh><t>b</t></rPh></si>", "<si><t>c</t></si>"})
      .sheet(
          "Data",
          "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45292</v></c></row>"
          "<row r=\"2\"><c t=\"inlineStr\"><is><t>x</t></is></c><c t=\"b\"><v>1</v></c><c><f>A1</f><v>3</v></c></row>");
  // Taken from parts() and not from the text above, so the XML around the sheet data gets mangled
  // as well.
  const std::string sheet = builder.parts().at("xl/worksheets/sheet1.xml");
  const std::string archive = builder.build();
  // A fixed seed, with plain remainders instead of the library's distributions: the standard fixes
  // what mt19937 produces, so a failing round comes back on the next run.
  std::mt19937 random(20240305);
  // Characters that matter to markup, digits, 0xFF, which cannot occur in UTF-8, and a zero byte.
  // This is an array of characters and not a string literal, so sizeof gives exactly the 11
  // entries.
  const char replacements[] = {'<', '>', '/', '"', '&', ' ', '0', '9', 'r', '\xff', '\0'};
  for (int round = 0; round < 300; ++round) {
    // Each round starts again from the intact sheet and a copy of the builder, so damage does not
    // pile up. The archive around the mangled sheet is well formed, which takes the damage as far
    // as the XML.
    std::string mangled_sheet = sheet;
    std::size_t at = random() % mangled_sheet.size();
    // Every third round cuts the sheet off at a random place, possibly to nothing; the others
    // overwrite one byte, now and then with the value it already had.
    if (round % 3 == 0) {
      mangled_sheet.resize(at);
    } else {
      mangled_sheet[at] = replacements[random() % sizeof replacements];
    }
    (void)refusal_of(XlsxBuilder(builder).part("xl/worksheets/sheet1.xml", mangled_sheet).build());

    // Here the packed file itself is damaged, which tries the ZIP handling. The XOR value runs
    // from 1 to 255 and is never 0, so each flip changes its byte.
    std::string mangled_archive = archive;
    for (int flips = 0; flips < 3; ++flips)
      mangled_archive[random() % mangled_archive.size()] ^= static_cast<char>(1 + random() % 255);
    (void)refusal_of(mangled_archive);
  }
}

}  // namespace
}  // namespace mendavor::xlsx
