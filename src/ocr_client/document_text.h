// read_document_text: where the text of one uploaded receipt comes from. A PDF's own text layer
// needs no OCR; a PDF without one has its JPEG images read by the OCR service's batch call; every
// other upload, and a PDF for which both gave nothing, goes to the engine `ocr_engine` chooses:
// the OCR service, Tesseract, or the service with Tesseract as its fallback.
//
// Blocking (the engine calls wait for their peers); thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::ocr_client {

// The OCR settings, as the caller read them.
struct OcrSettings {
  std::string program;      // the Tesseract program (already trimmed; "tesseract" when none)
  std::string languages;    // the Tesseract languages, passed on unchanged
  std::string service_url;  // the OCR service's base address
  std::string engine;       // "pirvo", "tesseract"; anything else: the service, then Tesseract
};

struct DocumentText {
  std::string text;
  std::string source;  // "pdf", "pdf-images", "pirvo" or "tesseract"
};

// A text layer counts when it holds at least this many bytes once trimmed.
inline constexpr std::size_t kMinPdfTextBytes = 40;

// Failure (each reason is failure_reason's, the whole failure goes to the log): Import "pirvo
// failed: {reason}" (engine "pirvo"); Validation "error.ocr.binary_missing|reason={probe
// failure}" (engine "tesseract" without a program); Validation
// "error.ocr.no_engine_available|pirvo={reason}&tesseract={probe failure}" (automatic, neither
// engine there); Import "OCR failed: {reason}" (the Tesseract run failed).
Result<DocumentText> read_document_text(std::string_view upload, std::string_view filename,
                                        const OcrSettings& settings);

}  // namespace mendavor::ocr_client
