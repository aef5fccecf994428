// The one small PDF writer of the project (on libharu): pages of a given size, text in embedded
// Unicode fonts chosen by their standard (base-14) names, lines and rectangles, and the finished
// file as bytes.
//
//   auto doc = TRY(pdf::PdfDocument::create("Boeking 42"));
//   doc.add_page(pdf::kA4);
//   doc.text(pdf::mm(20), pdf::mm(277), "Café €", pdf::Font::HelveticaBold, 16);
//   doc.line(pdf::mm(20), pdf::mm(267), pdf::mm(190), pdf::mm(267));
//   std::string bytes = TRY(doc.save());
//
// Coordinates are PDF points (1/72 inch) from the lower-left corner of the page; mm() converts.
// Texts are UTF-8. Each standard font is drawn in its DejaVu counterpart (Helvetica in DejaVu Sans,
// Times in DejaVu Serif, Courier in DejaVu Sans Mono; an italic face missing from the folder in the
// upright one), embedded, so every script the font covers prints; characters beyond U+FFFF print
// as U+FFFD. Each font file is read once per document, on first use. When a font file is missing
// or unreadable, the standard font stands in, referenced by name and written in WinAnsi
// (characters outside it print as '?'), and the server logs it once.
//
// Texts are cut to kMaxTextBytes with an ellipsis, so no content can exceed the library's string
// limit; fit_to_width() cuts a text to the room its place has.
//
// Errors: a drawing call cannot fail on its own; the first error of the writer (an invalid font
// size, a drawing call before the first page, a coordinate that is not finite, the library running
// out of memory) is kept, later calls do nothing, and save() returns it as an internal error.
//
// Thread-safety: a document is used by one thread at a time; separate documents are independent.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::pdf {

inline constexpr double kPointsPerMillimetre = 2.834646;
constexpr double mm(double millimetres) {
  return millimetres * kPointsPerMillimetre;
}

struct PageSize {
  double width;   // points
  double height;  // points
};
inline constexpr PageSize kA4{595.2756, 841.8898};  // 210 × 297 mm, portrait

// Where the DejaVu fonts are (the Debian package fonts-dejavu-core).
inline constexpr std::string_view kUnicodeFontFolder = "/usr/share/fonts/truetype/dejavu";

// The most bytes of UTF-8 one text call writes, the ellipsis included: far more than a line of
// an A4 page shows at any readable size, and well inside the library's 64 KiB string limit.
inline constexpr std::size_t kMaxTextBytes = 8192;
// The most bytes of UTF-8 of the document title, the ellipsis included.
inline constexpr std::size_t kMaxTitleBytes = 1024;

inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// The twelve standard text fonts. (Symbol and ZapfDingbats have encodings of their own and are
// left out.)
enum class Font {
  Helvetica,
  HelveticaBold,
  HelveticaOblique,
  HelveticaBoldOblique,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Courier,
  CourierBold,
  CourierOblique,
  CourierBoldOblique,
};

// The PDF name of a font: "Helvetica-Bold", "Times-Roman", ...
std::string_view font_name(Font font);
// The font of a PDF name, compared exactly; nullopt for any other name.
std::optional<Font> font_from_name(std::string_view name);

// Where a text stands relative to its x: Left puts its start there, Right its end, Centre its middle.
enum class Align { Left, Centre, Right };

// The look of a stroked line. Calls that take no style leave the PDF defaults (width 1, black)
// untouched; a style is applied to that one drawing only.
struct LineStyle {
  double width = 1.0;  // points
  double grey = 0.0;   // 0 black .. 1 white
};

class PdfDocument {
 public:
  // A new document without pages; `title` (UTF-8, cut to kMaxTitleBytes) becomes the document
  // title when not empty. The fonts are looked for in `font_folder`. Fails only when the library
  // cannot allocate the document (internal error).
  static Result<PdfDocument> create(std::string_view title = {}, std::string_view font_folder = kUnicodeFontFolder);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  // Appends a page of `size`; later drawing goes to it.
  void add_page(PageSize size = kA4);
  std::size_t page_count() const;

  // Writes `utf8` (cut to kMaxTextBytes) on the current page in `font` at `size` points, its
  // baseline at y and its horizontal place at x as `align` says. One text object per call.
  void text(double x, double y, std::string_view utf8, Font font, double size, Align align = Align::Left);

  // The width in points of `utf8` as text() would write it. 0 once the document has failed.
  double text_width(std::string_view utf8, Font font, double size);

  // `utf8` unchanged when it is at most `max_width` points wide in `font` at `size` (and within
  // kMaxTextBytes); otherwise its longest start of whole characters that fits with an ellipsis
  // after it, and the ellipsis. A width that is not a number fails the document.
  std::string fit_to_width(std::string_view utf8, Font font, double size, double max_width);

  // A straight line from (x1, y1) to (x2, y2).
  void line(double x1, double y1, double x2, double y2);
  void line(double x1, double y1, double x2, double y2, const LineStyle& style);

  // The outline of the rectangle with its lower-left corner at (x, y).
  void rectangle(double x, double y, double width, double height);
  void rectangle(double x, double y, double width, double height, const LineStyle& style);
  // The rectangle filled in a grey level (0 black .. 1 white), without outline.
  void fill_rectangle(double x, double y, double width, double height, double grey);

  // The document as PDF bytes: page content uncompressed, embedded font files Flate-compressed.
  // Fails with the first error kept (see above) or when the document has no page. May be called
  // again after more drawing.
  Result<std::string> save();

 private:
  struct Impl;
  explicit PdfDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mendavor::pdf
