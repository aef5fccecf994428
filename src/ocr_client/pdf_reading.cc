// The two PDF readers: poppler-cpp for the text layer, qpdf's object layer for the images.
#include "ocr_client/pdf_reading.h"

#include <climits>
#include <memory>
#include <mutex>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace mendavor::ocr_client {
namespace {

// poppler reports every flaw of a damaged file on standard error; an upload's flaws are not ours
// to print.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

bool is_dct_filter(QPDFObjectHandle filter) {
  if (filter.isName()) return filter.getName() == "/DCTDecode";
  if (!filter.isArray()) return false;
  for (QPDFObjectHandle& item : filter.getArrayAsVector()) {
    if (item.isName() && item.getName() == "/DCTDecode") return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf) {
  if (pdf.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the PDF is too large");
  quiet_poppler();
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  if (!document) return std::unexpected("not a readable PDF");
  if (document->is_encrypted() || document->is_locked()) return std::unexpected("the PDF is encrypted");
  std::string text;
  for (int index = 0; index < document->pages(); ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    poppler::byte_array bytes = page->text().to_utf8();  // ends with a form feed
    text.append(bytes.begin(), bytes.end());
  }
  return text;
}

std::expected<std::vector<std::string>, std::string> extract_pdf_jpeg_images(std::string_view pdf) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("upload", pdf.data(), pdf.size());
    if (document.isEncrypted()) return std::unexpected("the PDF is encrypted");
    std::vector<std::string> images;
    // Only objects stored at a file offset: a stream never lives inside an object stream, and
    // leaving those out spares decompressing them.
    for (const auto& [id, entry] : document.getXRefTable()) {
      if (entry.getType() != 1) continue;
      QPDFObjectHandle object = document.getObject(id);
      if (!object.isStream()) continue;
      QPDFObjectHandle dict = object.getDict();
      QPDFObjectHandle subtype = dict.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Image" || !is_dct_filter(dict.getKey("/Filter"))) continue;
      std::shared_ptr<Buffer> raw = object.getRawStreamData();
      if (!raw || raw->getSize() == 0) continue;
      images.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    }
    return images;
  } catch (const std::exception& error) {
    return std::unexpected(std::string("not a readable PDF: ") + error.what());
  } catch (...) {
    return std::unexpected("not a readable PDF");
  }
}

}  // namespace mendavor::ocr_client
