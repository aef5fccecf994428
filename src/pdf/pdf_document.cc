// PdfDocument on libharu. libharu reports errors through a callback (its examples longjmp out of
// it); here the callback only records the error, every call's status is checked, and the first
// failure is kept for save().
#include "pdf/pdf_document.h"

#include <hpdf.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "pdf/text_encoding.h"

namespace mendavor::pdf {
namespace {

constexpr std::array<std::string_view, 12> kFontNames = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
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
  std::array<HPDF_Font, kFontNames.size()> fonts{};  // loaded on first use
  std::optional<DomainError> error;                  // the first failure; later calls do nothing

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

  HPDF_Font font(Font which) {
    auto& slot = fonts[static_cast<std::size_t>(which)];
    if (slot == nullptr) {
      std::string name(font_name(which));
      slot = HPDF_GetFont(doc, name.c_str(), "WinAnsiEncoding");
      if (slot == nullptr) fail_with("loading a font");
    }
    return slot;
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

Result<PdfDocument> PdfDocument::create(std::string_view title) {
  auto impl = std::make_unique<Impl>();
  impl->doc = HPDF_New(record_error, &impl->library_error);
  if (impl->doc == nullptr) return fail(DomainError::internal("the PDF could not be written", {"out of memory"}));
  if (!title.empty()) {
    // Document information strings are PDFDocEncoding, not the page's WinAnsi.
    std::string encoded = to_pdf_doc_encoding(title);
    impl->check(HPDF_SetInfoAttr(impl->doc, HPDF_INFO_TITLE, encoded.c_str()), "setting the title");
  }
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
  HPDF_Font handle = d.font(font);
  if (handle == nullptr) return;
  std::string encoded = to_win_ansi(utf8);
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
  HPDF_Font handle = d.font(font);
  if (handle == nullptr) return 0;
  return d.width_of(to_win_ansi(utf8), handle, size);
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
