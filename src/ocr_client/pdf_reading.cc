// The two PDF readers: poppler-cpp for the text layer, qpdf's object layer for the images.
#include "ocr_client/pdf_reading.h"

#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "ocr_client/program_run.h"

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

// The program beside this executable, else the one of the build tree (for the test programs,
// which live in a folder of their own). MENDAVOR_PDF_TEXT_PROGRAM names another.
std::string pdf_text_program() {
  if (const char* named = std::getenv("MENDAVOR_PDF_TEXT_PROGRAM"); named != nullptr && *named != '\0') return named;
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = self.parent_path() / kPdfTextProgramName;
    if (std::filesystem::exists(beside, error)) return beside.string();
  }
  return MENDAVOR_PDF_TEXT_BUILD_PATH;
}

}  // namespace

std::expected<std::string, std::string> extract_pdf_text_in_process(std::string_view pdf) {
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

std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf) {
  auto run = run_program(pdf_text_program(), {}, kPdfTextTimeLimit, pdf);
  if (!run) return std::unexpected("the PDF text reader could not be started: " + run.error());
  if (run->timed_out) return std::unexpected("the PDF's text could not be read within the time limit");
  if (run->signalled) {
    // SIGXCPU/SIGKILL at the CPU limit; SIGABRT or SIGSEGV when an allocation met the memory limit.
    bool cpu = run->code == SIGXCPU || run->code == SIGKILL;
    return std::unexpected(cpu ? "the PDF's text could not be read within the time limit"
                               : "the PDF's text could not be read within the memory limit");
  }
  if (run->code == kPdfTextRefused) return std::unexpected(run->err);
  if (run->code != 0) return std::unexpected("the PDF's text could not be read within the memory limit");
  return std::move(run->out);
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
