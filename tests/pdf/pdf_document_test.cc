// The PDF writer checked from the outside: poppler's tools read back the text, its positions, the
// fonts and the document information, and render the page to look at lines and fills; the fitting
// of texts to their room, and the standard fonts standing in when the Unicode fonts are missing.
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace mendavor::pdf {
namespace {

using mendavor::testing::PdfFile;
using mendavor::testing::run_command;
using mendavor::testing::TempDir;

constexpr const char* kScripts =
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
    "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
    "\xC5\x82\xC5\x91";  // Ελληνικά Кириллица łő

std::string write_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
  std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string saved(PdfDocument& doc) {
  auto bytes = doc.save();
  if (!bytes) {
    ADD_FAILURE() << bytes.error().message() << " "
                  << (bytes.error().causes().empty() ? "" : bytes.error().causes()[0]);
    return {};
  }
  return std::move(*bytes);
}

TEST(PdfDocument, WritesTextThatPdftotextReadsBack) {
  auto doc = PdfDocument::create("Boeking 42 \xE2\x80\x94 Caf\xC3\xA9");
  ASSERT_TRUE(doc);
  doc->add_page(kA4);
  doc->text(mm(20), mm(277), "Mendavor B.V.", Font::HelveticaBold, 16);
  doc->text(mm(20), mm(259), "Boeking #42", Font::HelveticaBold, 14);
  doc->text(mm(20), mm(251), "Prijs \xE2\x82\xAC 12,50 \xE2\x80\x94 Caf\xC3\xA9 \xC3\xAB (ok) \\ done", Font::Helvetica,
            10);
  doc->text(mm(20), mm(241),
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA",
            Font::Helvetica, 10);  // Łódź
  doc->text(mm(20), mm(231), kScripts, Font::Helvetica, 10);
  doc->text(mm(65), mm(216), "Totaal", Font::HelveticaBold, 9);
  std::string bytes = saved(*doc);
  ASSERT_TRUE(bytes.starts_with("%PDF-"));
  EXPECT_EQ(saved(*doc), bytes);  // saving again gives the same file

  TempDir dir;
  std::string path = write_file(dir, "boeking.pdf", bytes);
  std::string text = run_command("pdftotext -enc UTF-8 '" + path + "' -");
  for (const char* expected :
       {"Mendavor B.V.", "Boeking #42", "Prijs \xE2\x82\xAC 12,50 \xE2\x80\x94 Caf\xC3\xA9 \xC3\xAB (ok) \\ done",
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA",
        kScripts, "Totaal"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }

  std::string info = run_command("pdfinfo -enc UTF-8 '" + path + "'");
  EXPECT_NE(info.find("Boeking 42 \xE2\x80\x94 Caf\xC3\xA9"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;

  // Helvetica is drawn in DejaVu Sans, embedded; each face once.
  EXPECT_EQ(PdfFile(bytes).fonts(),
            (std::set<std::string>{"DejaVuSans,Book Identity-H yes", "DejaVuSans-Bold,Bold Identity-H yes"}));
}

TEST(PdfDocument, AlignsTextByItsMeasuredWidth) {
  auto doc = PdfDocument::create();
  ASSERT_TRUE(doc);
  // Measured in the DejaVu faces drawn: Sans Mono 602/1000 per glyph, Sans digits and € 636/1000.
  EXPECT_NEAR(doc->text_width("ABC", Font::Courier, 10), 18.06, 1e-9);
  EXPECT_NEAR(doc->text_width("0", Font::Helvetica, 10), 6.36, 1e-9);
  EXPECT_NEAR(doc->text_width("\xE2\x82\xAC", Font::Helvetica, 10), 6.36, 1e-9);  // € is measured, not zero
  EXPECT_GT(doc->text_width("Totaal", Font::HelveticaBold, 9), doc->text_width("Totaal", Font::Helvetica, 9));

  doc->add_page(kA4);
  doc->text(100, 700, "Links", Font::Helvetica, 12, Align::Left);
  doc->text(500, 650, "Rechts", Font::Helvetica, 12, Align::Right);
  doc->text(300, 600, "Midden", Font::TimesBold, 12, Align::Centre);
  doc->text(400, 550, "1.234,50", Font::Courier, 10, Align::Right);
  TempDir dir;
  std::string html = run_command("pdftotext -bbox '" + write_file(dir, "align.pdf", saved(*doc)) + "' -");

  // The xMin and xMax of a word in lines like <word xMin="100.0" yMin=".." xMax="127.3" yMax="..">Links</word>.
  auto box = [&](const std::string& word) {
    std::size_t end = html.find(">" + word + "</word>");
    std::size_t start = html.rfind("<word ", end);
    if (end == std::string::npos || start == std::string::npos) {
      ADD_FAILURE() << word << " not in " << html;
      return std::pair{0.0, 0.0};
    }
    auto attribute = [&](const std::string& name) {
      std::size_t at = html.find(name + "=\"", start) + name.size() + 2;
      return std::stod(html.substr(at, html.find('"', at) - at));
    };
    return std::pair{attribute("xMin"), attribute("xMax")};
  };
  EXPECT_NEAR(box("Links").first, 100, 0.5);
  EXPECT_NEAR(box("Rechts").second, 500, 0.5);
  auto [left, right] = box("Midden");
  EXPECT_NEAR((left + right) / 2, 300, 0.5);
  EXPECT_NEAR(box("1.234,50").first, 400 - 48.16, 0.5);  // 8 Sans Mono glyphs at 10 pt
}

// An 8-bit grey rendering of page 1 at 2 pixels per point.
struct Raster {
  int width = 0;
  int height = 0;
  std::string pixels;
  // The grey at a point given in PDF points from the lower-left corner.
  int at(double x, double y) const {
    int column = static_cast<int>(x * 2);
    int row = static_cast<int>((842 - y) * 2);  // the A4 page is 1684 pixels high
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(row) * width + column]);
  }
};

Raster render(const TempDir& dir, const std::string& bytes) {
  std::string pdf = write_file(dir, "page.pdf", bytes);
  run_command("pdftoppm -r 144 -gray -aa no -aaVector no -singlefile '" + pdf + "' '" + (dir / "page").string() + "'");
  std::ifstream in(dir / "page.pgm", std::ios::binary);
  std::string magic;
  Raster raster;
  int max = 0;
  in >> magic >> raster.width >> raster.height >> max;
  in.get();
  raster.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(raster.pixels.size(), static_cast<std::size_t>(raster.width) * raster.height);
  return raster;
}

TEST(PdfDocument, DrawsLinesAndRectanglesWherePlaced) {
  auto doc = PdfDocument::create();
  ASSERT_TRUE(doc);
  doc->add_page(kA4);
  doc->line(mm(20), 700, mm(190), 700);  // PDF defaults: 1 pt, black
  doc->line(mm(20), 600, mm(190), 600, LineStyle{.width = 6, .grey = 0.5});
  doc->fill_rectangle(100, 400, 100, 50, 0.5);
  doc->rectangle(300, 400, 100, 50);
  doc->line(mm(20), 300, mm(190), 300);  // after the styled drawings: the defaults again
  TempDir dir;
  Raster page = render(dir, saved(*doc));
  ASSERT_EQ(page.width, 1191);

  EXPECT_LT(page.at(200, 700), 40);         // on the thin line
  EXPECT_GT(page.at(200, 702), 215);        // just off it
  EXPECT_GT(page.at(mm(19), 700), 215);     // before its start
  EXPECT_NEAR(page.at(200, 602), 128, 30);  // inside the 6 pt grey line
  EXPECT_GT(page.at(200, 604), 215);        // beyond its half width
  EXPECT_NEAR(page.at(150, 425), 128, 30);  // the filled rectangle
  EXPECT_GT(page.at(350, 425), 215);        // the outlined one stays empty inside
  EXPECT_LT(page.at(300.2, 425), 40);       // and has its left edge
  EXPECT_LT(page.at(200, 300), 40);         // graphics state restored: black, not grey
}

TEST(PdfDocument, KeepsTheFirstErrorForSave) {
  struct Case {
    const char* what;
    void (*draw)(PdfDocument&);
    const char* cause;  // the start of the error's cause
  } cases[] = {
      {"text before a page", [](PdfDocument& d) { d.text(10, 10, "x", Font::Helvetica, 10); },
       "writing text before the first page"},
      {"line before a page", [](PdfDocument& d) { d.line(0, 0, 1, 1); }, "drawing a line before the first page"},
      {"not a number",
       [](PdfDocument& d) {
         d.add_page();
         d.line(0, std::nan(""), 1, 1);
       },
       "drawing a line with a coordinate or size that is not a finite number"},
      {"font size zero",
       [](PdfDocument& d) {
         d.add_page();
         d.text(10, 10, "x", Font::Helvetica, 0);
       },
       "libharu error 0x"},
      {"page too large",
       [](PdfDocument& d) {
         d.add_page(PageSize{1e7, 1e7});
       },
       "libharu error 0x"},
  };
  for (const auto& c : cases) {
    auto doc = PdfDocument::create();
    ASSERT_TRUE(doc);
    c.draw(*doc);
    // Drawing goes on after the failure without effect or harm.
    doc->add_page();
    doc->text(10, 10, "later", Font::Helvetica, 10, Align::Right);
    doc->fill_rectangle(0, 0, 10, 10, 0.5);
    auto bytes = doc->save();
    ASSERT_FALSE(bytes) << c.what;
    EXPECT_TRUE(bytes.error().is(DomainError::Kind::Internal)) << c.what;
    EXPECT_EQ(bytes.error().message(), "the PDF could not be written") << c.what;
    ASSERT_EQ(bytes.error().causes().size(), 1u) << c.what;
    EXPECT_TRUE(bytes.error().causes()[0].starts_with(c.cause)) << c.what << ": " << bytes.error().causes()[0];
  }

  auto empty = PdfDocument::create();
  ASSERT_TRUE(empty);
  auto bytes = empty->save();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().causes(), std::vector<std::string>{"the document has no page"});
}

TEST(PdfDocument, NamesTheStandardFonts) {
  EXPECT_EQ(font_name(Font::HelveticaBold), "Helvetica-Bold");
  EXPECT_EQ(font_name(Font::TimesRoman), "Times-Roman");
  EXPECT_EQ(font_from_name("Courier-BoldOblique"), Font::CourierBoldOblique);
  EXPECT_EQ(font_from_name("helvetica"), std::nullopt);
  EXPECT_EQ(font_from_name("Symbol"), std::nullopt);
}

TEST(PdfDocument, CountsPages) {
  auto doc = PdfDocument::create("Jaarrekening 2024");
  ASSERT_TRUE(doc);
  for (int page = 1; page <= 3; ++page) {
    doc->add_page();
    doc->text(mm(175), mm(15), "Pagina " + std::to_string(page), Font::Helvetica, 8);
  }
  EXPECT_EQ(doc->page_count(), 3u);
  TempDir dir;
  std::string path = write_file(dir, "pages.pdf", saved(*doc));
  EXPECT_NE(run_command("pdfinfo '" + path + "'").find("Pages:           3"), std::string::npos);
  EXPECT_NE(run_command("pdftotext -f 3 -l 3 '" + path + "' -").find("Pagina 3"), std::string::npos);
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PdfDocument, FitsTextsToTheirRoomWithAnEllipsis) {
  auto doc = PdfDocument::create();
  ASSERT_TRUE(doc);
  // Courier is drawn in DejaVu Sans Mono: at 10 pt every glyph, the ellipsis too, is 6.02 points,
  // so 60.2 points hold ten characters.
  const std::string ten = "abcdefghij";
  const std::string zhe = "\xD0\x96";       // Ж, two bytes
  const std::string euro = "\xE2\x82\xAC";  // €, three bytes
  struct Case {
    const char* what;
    std::string text;
    double width;
    std::string expected;
  } cases[] = {
      {"short", "abc", 60.2, "abc"},
      {"exactly fitting", ten, 60.2, ten},
      {"one over", ten + "k", 60.2, "abcdefghi" + std::string(kEllipsis)},
      {"two-byte characters", repeated(zhe, 11), 60.2, repeated(zhe, 9) + std::string(kEllipsis)},
      {"three-byte characters", repeated(euro, 11), 60.2, repeated(euro, 9) + std::string(kEllipsis)},
      {"a room narrower than the ellipsis", ten, 3, std::string(kEllipsis)},
      {"empty", "", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(doc->fit_to_width(c.text, Font::Courier, 10, c.width), c.expected) << c.what;

  // A proportional face is measured glyph by glyph: the cut text and its ellipsis stay in the room.
  const std::string long_text = repeated("Omschrijving \xCE\xB5\xCE\xBB ", 8000);  // ~140 KiB
  const std::string fitted = doc->fit_to_width(long_text, Font::Helvetica, 9, mm(74));
  EXPECT_TRUE(fitted.ends_with(kEllipsis)) << fitted;
  EXPECT_TRUE(long_text.starts_with(fitted.substr(0, fitted.size() - kEllipsis.size())));
  EXPECT_LE(doc->text_width(fitted, Font::Helvetica, 9), mm(74));
  EXPECT_GT(doc->text_width(fitted, Font::Helvetica, 9), mm(74) - 10);

  EXPECT_EQ(doc->fit_to_width("abc", Font::Courier, 10, std::nan("")), "");
  doc->add_page();
  EXPECT_FALSE(doc->save());
}

TEST(PdfDocument, TextsOverTheLibraryLimitAreCutInsteadOfFailing) {
  const std::string long_text = "Begin " + std::string(100 * 1024, 'x');
  auto doc = PdfDocument::create(long_text);
  ASSERT_TRUE(doc);
  doc->add_page();
  // Right-aligned, so that the cut end stands on the page.
  doc->text(mm(190), mm(277), long_text, Font::Helvetica, 1, Align::Right);
  doc->text(mm(190), mm(267), std::string(100 * 1024, '\xFF'), Font::Helvetica, 1, Align::Right);  // U+FFFD each
  doc->text(mm(190), mm(257), repeated("\xCE\xB5", 50 * 1024), Font::Helvetica, 1, Align::Right);
  PdfFile file(saved(*doc));
  const std::string text = file.text();
  EXPECT_NE(text.find("x" + std::string(kEllipsis)), std::string::npos);
  EXPECT_NE(text.find("\xCE\xB5" + std::string(kEllipsis)), std::string::npos);
  const std::string info = file.info();
  EXPECT_NE(info.find("Title:           Begin xxx"), std::string::npos) << info.substr(0, 200);
  EXPECT_NE(info.find("x" + std::string(kEllipsis)), std::string::npos);
}

TEST(PdfDocument, TheTitleTakesAnyScript) {
  auto doc = PdfDocument::create(std::string("Jaarrekening 2024 \xE2\x80\x94 ") + kScripts);
  ASSERT_TRUE(doc);
  doc->add_page();
  EXPECT_NE(PdfFile(saved(*doc)).info().find(std::string("Jaarrekening 2024 \xE2\x80\x94 ") + kScripts),
            std::string::npos);
}

TEST(PdfDocument, AnItalicFaceTheFolderLacksIsDrawnUprightFromTheSameFile) {
  TempDir fonts;
  std::filesystem::copy_file(std::filesystem::path(kUnicodeFontFolder) / "DejaVuSans.ttf", fonts / "DejaVuSans.ttf");
  auto doc = PdfDocument::create({}, fonts.path().string());
  ASSERT_TRUE(doc);
  doc->add_page();
  doc->text(mm(20), mm(277), "Rechtop", Font::Helvetica, 10);
  doc->text(mm(20), mm(267), "Schuin", Font::HelveticaOblique, 10);
  PdfFile file(saved(*doc));
  EXPECT_EQ(file.fonts(), std::set<std::string>{"DejaVuSans,Book Identity-H yes"});  // one file, embedded once
  EXPECT_NE(file.text().find("Schuin"), std::string::npos);
}

TEST(PdfDocument, TheStandardFontsStandInWhenTheUnicodeFontsAreMissingOrBroken) {
  TempDir broken;
  std::ifstream real(std::filesystem::path(kUnicodeFontFolder) / "DejaVuSans.ttf", std::ios::binary);
  std::string start(64 * 1024, '\0');
  real.read(start.data(), static_cast<std::streamsize>(start.size()));
  write_file(broken, "DejaVuSans.ttf", start);  // truncated: its tables run past the end
  write_file(broken, "DejaVuSans-Bold.ttf", std::string(4096, '\0'));
  for (const std::string& folder : {std::string("/nonexistent/fonts"), broken.path().string()}) {
    auto doc = PdfDocument::create("Caf\xC3\xA9", folder);
    ASSERT_TRUE(doc);
    // Measured in the font drawn: Helvetica's digits are 556/1000, Courier's glyphs 600/1000.
    EXPECT_NEAR(doc->text_width("0", Font::Helvetica, 10), 5.56, 1e-9) << folder;
    EXPECT_EQ(doc->fit_to_width("abcdefghijk", Font::Courier, 10, 60), "abcdefghi" + std::string(kEllipsis));
    doc->add_page();
    doc->text(mm(20), mm(277),
              "\xC5\x81\xC3\xB3"
              "d\xC5\xBA",
              Font::Helvetica, 10);  // Łódź
    doc->text(mm(20), mm(267), "Totaal", Font::HelveticaBold, 10);
    PdfFile file(saved(*doc));
    EXPECT_EQ(file.fonts(), (std::set<std::string>{"Helvetica WinAnsi no", "Helvetica-Bold WinAnsi no"})) << folder;
    EXPECT_NE(file.text().find("?\xC3\xB3"
                               "d?"),
              std::string::npos)
        << folder;
  }
}

}  // namespace
}  // namespace mendavor::pdf
