// The readers of the child program: poppler-cpp for the text layer, qpdf for the image streams.
#include "ocr_client/pdf_child_readers.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "ocr_client/pdf_reading.h"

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

std::expected<std::string, std::string> read_pdf_text_layer(std::string_view pdf) {
  if (pdf.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the PDF is too large");
  quiet_poppler();
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  if (!document) return std::unexpected("not a readable PDF");
  if (document->is_encrypted() || document->is_locked()) return std::unexpected("the PDF is encrypted");
  std::string text;
  const int pages = std::min(document->pages(), kMaxPdfTextPages);
  for (int index = 0; index < pages && text.size() < kMaxPdfTextBytes; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    poppler::byte_array bytes = page->text().to_utf8();  // ends with a form feed
    text.append(bytes.begin(), bytes.end());
  }
  if (text.size() > kMaxPdfTextBytes) text.resize(kMaxPdfTextBytes);  // may cut a character: read lossily
  return text;
}

std::expected<std::vector<std::string>, std::string> read_pdf_jpeg_images(std::string_view pdf) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("upload", pdf.data(), pdf.size());
    if (document.isEncrypted()) return std::unexpected("the PDF is encrypted");
    std::vector<std::string> images;
    std::size_t total = 0;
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
      // Many table entries may name the same stream: the answer stays bounded all the same.
      if (total + raw->getSize() > kMaxPdfImageBytes) break;
      total += raw->getSize();
      images.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    }
    return images;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    return std::unexpected(std::string("not a readable PDF: ") + error.what());
  } catch (...) {
    return std::unexpected("not a readable PDF");
  }
}

}  // namespace mendavor::ocr_client
