// PdfDocument on libharu. libharu reports errors through a callback (its examples longjmp out of
// it); here the callback only records the error, every call's status is checked, and the first
// failure is kept for save().
#include "pdf/pdf_document.h"

#include <hpdf.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>

#include <fmt/format.h>

#include "core/log.h"
#include "pdf/text_encoding.h"
#include "pdf/truetype_check.h"

namespace mendavor::pdf {
namespace {

constexpr std::array<std::string_view, 12> kFontNames = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// The DejaVu file of each standard font, in the order of Font, and the file that stands in for an
// italic face the folder lacks (fonts-dejavu-core has no italic faces; fonts-dejavu-extra does).
struct UnicodeFace {
  std::string_view file;
  std::string_view stand_in;
};
constexpr std::array<UnicodeFace, kFontNames.size()> kUnicodeFaces = {{
    {"DejaVuSans.ttf", {}},
    {"DejaVuSans-Bold.ttf", {}},
    {"DejaVuSans-Oblique.ttf", "DejaVuSans.ttf"},
    {"DejaVuSans-BoldOblique.ttf", "DejaVuSans-Bold.ttf"},
    {"DejaVuSerif.ttf", {}},
    {"DejaVuSerif-Bold.ttf", {}},
    {"DejaVuSerif-Italic.ttf", "DejaVuSerif.ttf"},
    {"DejaVuSerif-BoldItalic.ttf", "DejaVuSerif-Bold.ttf"},
    {"DejaVuSansMono.ttf", {}},
    {"DejaVuSansMono-Bold.ttf", {}},
    {"DejaVuSansMono-Oblique.ttf", "DejaVuSansMono.ttf"},
    {"DejaVuSansMono-BoldOblique.ttf", "DejaVuSansMono-Bold.ttf"},
}};

// A server without the font package says so once, not on every PDF.
std::atomic<bool> missing_font_reported{false};

void report_missing_font(const std::string& path) {
  if (missing_font_reported.exchange(true)) return;
  log::warn(
      "PDF font {} cannot be loaded; PDFs use the standard fonts, which print only Western European "
      "characters (install fonts-dejavu-core)",
      path);
}

// `utf8` within `max_bytes`, cut at a character boundary with an ellipsis when longer.
std::string within_bytes(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return std::string(utf8);
  return std::string(cut_at_character(utf8, max_bytes - kEllipsis.size())) + std::string(kEllipsis);
}

// The offset after the character that starts at `at`.
std::size_t next_character(std::string_view utf8, std::size_t at) {
  do {
    ++at;
  } while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80);
  return at;
}

struct LoadedFont {
  HPDF_Font handle = nullptr;
  bool unicode = false;  // an embedded TrueType font taking UTF-8; else a standard one taking WinAnsi
};

struct LibraryError {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void HPDF_STDCALL record_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data) {
  auto* error = static_cast<LibraryError*>(user_data);
  // Reading the finished file out of the library's memory stream ends with an "end of stream"
  // report, which is no failure.
  if (error_no == HPDF_STREAM_EOF || error->code != HPDF_OK) return;
  error->code = error_no;
  error->detail = detail_no;
}

bool all_finite(std::initializer_list<double> values) {
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

}  // namespace

std::string_view font_name(Font font) {
  return kFontNames[static_cast<std::size_t>(font)];
}

std::optional<Font> font_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kFontNames.size(); ++i) {
    if (kFontNames[i] == name) return static_cast<Font>(i);
  }
  return std::nullopt;
}

struct PdfDocument::Impl {
  // The callback writes here; it lives on the heap so that its address stays fixed for libharu.
  LibraryError library_error;
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  std::size_t pages = 0;
  std::string font_folder;
  std::array<LoadedFont, kFontNames.size()> fonts{};  // loaded on first use
  std::map<std::string, HPDF_Font> font_files;        // path -> its font; null when it failed to load
  std::optional<DomainError> error;                   // the first failure; later calls do nothing

  ~Impl() {
    if (doc != nullptr) HPDF_Free(doc);
  }

  bool failed() const { return error.has_value(); }

  void fail_with(std::string_view operation) {
    if (error) return;
    error = DomainError::internal(
        "the PDF could not be written",
        {fmt::format("libharu error 0x{:04X} (detail {}) in {}", static_cast<unsigned>(library_error.code),
                     static_cast<unsigned>(library_error.detail), operation)});
  }

  void fail_plain(std::string text) {
    if (!error) error = DomainError::internal("the PDF could not be written", {std::move(text)});
  }

  // Records a failed call; true when the call succeeded.
  bool check(HPDF_STATUS status, std::string_view operation) {
    if (status == HPDF_OK && library_error.code == HPDF_OK) return true;
    fail_with(operation);
    return false;
  }

  // True when drawing may go ahead on the current page.
  bool ready(std::string_view operation, std::initializer_list<double> numbers) {
    if (failed()) return false;
    if (page == nullptr) {
      fail_plain(fmt::format("{} before the first page", operation));
      return false;
    }
    if (!all_finite(numbers)) {
      fail_plain(fmt::format("{} with a coordinate or size that is not a finite number", operation));
      return false;
    }
    return true;
  }

  // The font drawn for `which`; a null handle once the document has failed.
  const LoadedFont& font(Font which) {
    LoadedFont& slot = fonts[static_cast<std::size_t>(which)];
    if (slot.handle == nullptr && !failed()) slot = load_font(which);
    return slot;
  }

  LoadedFont load_font(Font which) {
    if (HPDF_Font unicode = unicode_font(kUnicodeFaces[static_cast<std::size_t>(which)])) return {unicode, true};
    std::string name(font_name(which));
    HPDF_Font standard = HPDF_GetFont(doc, name.c_str(), "WinAnsiEncoding");
    if (standard == nullptr) fail_with("loading a font");
    return {standard, false};
  }

  HPDF_Font unicode_font(const UnicodeFace& face) {
    for (std::string_view file : {face.file, face.stand_in}) {
      if (file.empty()) continue;
      if (HPDF_Font handle = font_file((std::filesystem::path(font_folder) / file).string())) return handle;
    }
    report_missing_font((std::filesystem::path(font_folder) / face.file).string());
    return nullptr;
  }

  // The font of the TrueType file at `path`, read and embedded on first use; null when it is
  // missing or the library cannot read it.
  HPDF_Font font_file(const std::string& path) {
    if (auto known = font_files.find(path); known != font_files.end()) return known->second;
    HPDF_Font handle = nullptr;
    if (is_whole_truetype_file(path)) {
      const char* name = HPDF_LoadTTFontFromFile(doc, path.c_str(), HPDF_TRUE);
      if (name != nullptr) handle = HPDF_GetFont(doc, name, "UTF-8");
      if (handle == nullptr) forget_library_error();  // a broken file: the standard font stands in
    }
    font_files.emplace(path, handle);
    return handle;
  }

  void forget_library_error() {
    library_error = {};
    HPDF_ResetError(doc);
  }

  std::string encoded(std::string_view utf8, const LoadedFont& font) const {
    return font.unicode ? to_printable_utf8(utf8) : to_win_ansi(utf8);
  }

  double width_of(const std::string& encoded, HPDF_Font handle, double size) {
    HPDF_TextWidth width = HPDF_Font_TextWidth(handle, reinterpret_cast<const HPDF_BYTE*>(encoded.data()),
                                               static_cast<HPDF_UINT>(encoded.size()));
    if (library_error.code != HPDF_OK) {
      fail_with("measuring text");
      return 0;
    }
    return static_cast<double>(width.width) * size / 1000.0;  // widths are in thousandths of the size
  }

  // Document information strings are PDFDocEncoding when it holds the title, else UTF-16 (which
  // the library writes for strings it reads as UTF-8).
  void set_title(const std::string& title) {
    if (pdf_doc_encoding_holds(title)) {
      check(HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, to_pdf_doc_encoding(title).c_str()), "setting the title");
      return;
    }
    if (!check(HPDF_SetCurrentEncoder(doc, "UTF-8"), "setting the title")) return;
    check(HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, to_printable_utf8(title).c_str()), "setting the title");
  }

  // Strokes the path just built, with the defaults or within its own graphics state.
  void stroke(const LineStyle* style, const auto& build_path) {
    if (style != nullptr) {
      if (!check(HPDF_Page_GSave(page), "saving the graphics state")) return;
      if (!check(HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(style->width)), "setting the line width")) return;
      if (!check(HPDF_Page_SetGrayStroke(page, static_cast<HPDF_REAL>(style->grey)), "setting the stroke grey")) return;
    }
    if (!build_path()) return;
    if (!check(HPDF_Page_Stroke(page), "stroking a path")) return;
    if (style != nullptr) check(HPDF_Page_GRestore(page), "restoring the graphics state");
  }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

Result<PdfDocument> PdfDocument::create(std::string_view title, std::string_view font_folder) {
  auto impl = std::make_unique<Impl>();
  impl->doc = HPDF_New(record_error, &impl->library_error);
  if (impl->doc == nullptr) return fail(DomainError::internal("the PDF could not be written", {"out of memory"}));
  impl->font_folder = std::string(font_folder);
  impl->check(HPDF_UseUTFEncodings(impl->doc), "enabling UTF-8");
  // An embedded font file is most of the document; page content stays readable.
  impl->check(HPDF_SetCompressionMode(impl->doc, HPDF_COMP_METADATA), "compressing the fonts");
  if (!title.empty()) impl->set_title(within_bytes(title, kMaxTitleBytes));
  return PdfDocument(std::move(impl));
}

void PdfDocument::add_page(PageSize size) {
  Impl& d = *impl_;
  if (d.failed()) return;
  if (!all_finite({size.width, size.height})) {
    d.fail_plain("adding a page whose size is not a finite number");
    return;
  }
  HPDF_Page page = HPDF_AddPage(d.doc);
  if (page == nullptr) {
    d.fail_with("adding a page");
    return;
  }
  d.page = page;
  ++d.pages;
  if (!d.check(HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(size.width)), "setting the page width")) return;
  d.check(HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(size.height)), "setting the page height");
}

std::size_t PdfDocument::page_count() const {
  return impl_->pages;
}

void PdfDocument::text(double x, double y, std::string_view utf8, Font font, double size, Align align) {
  Impl& d = *impl_;
  if (!d.ready("writing text", {x, y, size})) return;
  const LoadedFont& loaded = d.font(font);
  if (loaded.handle == nullptr) return;
  HPDF_Font handle = loaded.handle;
  std::string encoded = d.encoded(within_bytes(utf8, kMaxTextBytes), loaded);
  if (align != Align::Left) {
    double width = d.width_of(encoded, handle, size);
    if (d.failed()) return;
    x -= align == Align::Right ? width : width / 2;
  }
  if (!d.check(HPDF_Page_BeginText(d.page), "beginning a text object")) return;
  if (!d.check(HPDF_Page_SetFontAndSize(d.page, handle, static_cast<HPDF_REAL>(size)), "selecting a font")) return;
  if (!d.check(HPDF_Page_TextOut(d.page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), encoded.c_str()),
               "writing text")) {
    return;
  }
  d.check(HPDF_Page_EndText(d.page), "ending a text object");
}

double PdfDocument::text_width(std::string_view utf8, Font font, double size) {
  Impl& d = *impl_;
  if (d.failed()) return 0;
  if (!std::isfinite(size)) {
    d.fail_plain("measuring text at a size that is not a finite number");
    return 0;
  }
  const LoadedFont& loaded = d.font(font);
  if (loaded.handle == nullptr) return 0;
  return d.width_of(d.encoded(utf8, loaded), loaded.handle, size);
}

std::string PdfDocument::fit_to_width(std::string_view utf8, Font font, double size, double max_width) {
  Impl& d = *impl_;
  if (std::isnan(max_width)) d.fail_plain("fitting text to a width that is not a number");
  if (d.failed()) return {};
  std::string text = within_bytes(utf8, kMaxTextBytes);
  if (text_width(text, font, size) <= max_width) return text;
  // Character by character, so the cost follows the room and not the length of the text.
  const double room = max_width - text_width(kEllipsis, font, size);
  double used = 0;
  std::size_t end = 0;
  while (end < text.size() && !d.failed()) {
    const std::size_t next = next_character(text, end);
    const double width = text_width(std::string_view(text).substr(end, next - end), font, size);
    if (used + width > room) break;
    used += width;
    end = next;
  }
  text.resize(end);
  return text + std::string(kEllipsis);
}

void PdfDocument::line(double x1, double y1, double x2, double y2) {
  Impl& d = *impl_;
  if (!d.ready("drawing a line", {x1, y1, x2, y2})) return;
  d.stroke(nullptr, [&] {
    return d.check(HPDF_Page_MoveTo(d.page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1)),
                   "drawing a line") &&
           d.check(HPDF_Page_LineTo(d.page, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(y2)), "drawing a line");
  });
}

void PdfDocument::line(double x1, double y1, double x2, double y2, const LineStyle& style) {
  Impl& d = *impl_;
  if (!d.ready("drawing a line", {x1, y1, x2, y2, style.width, style.grey})) return;
  d.stroke(&style, [&] {
    return d.check(HPDF_Page_MoveTo(d.page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1)),
                   "drawing a line") &&
           d.check(HPDF_Page_LineTo(d.page, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(y2)), "drawing a line");
  });
}

void PdfDocument::rectangle(double x, double y, double width, double height) {
  Impl& d = *impl_;
  if (!d.ready("drawing a rectangle", {x, y, width, height})) return;
  d.stroke(nullptr, [&] {
    return d.check(HPDF_Page_Rectangle(d.page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                                       static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height)),
                   "drawing a rectangle");
  });
}

void PdfDocument::rectangle(double x, double y, double width, double height, const LineStyle& style) {
  Impl& d = *impl_;
  if (!d.ready("drawing a rectangle", {x, y, width, height, style.width, style.grey})) return;
  d.stroke(&style, [&] {
    return d.check(HPDF_Page_Rectangle(d.page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                                       static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height)),
                   "drawing a rectangle");
  });
}

void PdfDocument::fill_rectangle(double x, double y, double width, double height, double grey) {
  Impl& d = *impl_;
  if (!d.ready("filling a rectangle", {x, y, width, height, grey})) return;
  if (!d.check(HPDF_Page_GSave(d.page), "saving the graphics state")) return;
  if (!d.check(HPDF_Page_SetGrayFill(d.page, static_cast<HPDF_REAL>(grey)), "setting the fill grey")) return;
  if (!d.check(HPDF_Page_Rectangle(d.page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                                   static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height)),
               "filling a rectangle")) {
    return;
  }
  if (!d.check(HPDF_Page_Fill(d.page), "filling a rectangle")) return;
  d.check(HPDF_Page_GRestore(d.page), "restoring the graphics state");
}

Result<std::string> PdfDocument::save() {
  Impl& d = *impl_;
  if (d.error) return fail(*d.error);
  if (d.pages == 0) return fail(DomainError::internal("the PDF could not be written", {"the document has no page"}));
  if (!d.check(HPDF_SaveToStream(d.doc), "saving the document")) return fail(*d.error);
  // The stream is read from where the last read ended; a second save must start at the beginning.
  if (!d.check(HPDF_ResetStream(d.doc), "rewinding the saved document")) return fail(*d.error);
  std::string bytes;
  bytes.resize(HPDF_GetStreamSize(d.doc));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto chunk = static_cast<HPDF_UINT32>(bytes.size() - filled);
    HPDF_STATUS status = HPDF_ReadFromStream(d.doc, reinterpret_cast<HPDF_BYTE*>(bytes.data() + filled), &chunk);
    filled += chunk;
    if (status == HPDF_STREAM_EOF || chunk == 0) break;
    if (!d.check(status, "reading the saved document")) return fail(*d.error);
  }
  HPDF_ResetError(d.doc);  // the end-of-stream report stays set in the library otherwise
  if (filled != bytes.size()) {
    d.fail_plain(fmt::format("the saved document gave {} of its {} bytes", filled, bytes.size()));
    return fail(*d.error);
  }
  return bytes;
}

}  // namespace mendavor::pdf
