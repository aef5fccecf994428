// What the server reads out of an uploaded PDF without OCR: its text layer (poppler-cpp) and the
// JPEG images it stores (the DCTDecode streams, as stored, through qpdf).
//
// Damaged and encrypted documents give a failure, which callers treat as "no text layer" or "no
// images". Neither function throws. Thread-safe: every call loads its own document.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

// The text of every page, in page order, each ending in a form feed. Failure: why the document could
// not be read ("not a readable PDF", "the PDF is encrypted").
std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf);

// The raw (still encoded) contents of the stream objects whose dictionary has /Subtype /Image and
// a /Filter that is /DCTDecode or an array holding it, in object-number order, empty ones left
// out. Failure: the document cannot be loaded, or is encrypted.
std::expected<std::vector<std::string>, std::string> extract_pdf_jpeg_images(std::string_view pdf);

}  // namespace mendavor::ocr_client
