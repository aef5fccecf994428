// What the server reads out of an uploaded PDF without OCR: its text layer (poppler-cpp) and the
// JPEG images it stores (the DCTDecode streams, as stored, through qpdf).
//
// Damaged and encrypted documents give a failure, which callers treat as "no text layer" or "no
// images". No function throws. Thread-safe: every call loads its own document.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

// What one reading of a text layer may take. A small PDF can hold compressed text operators that
// grow to gigabytes of text objects, so the reading runs in a child process of its own
// (the program `mendavor-pdf-text`), which sets the memory and CPU limits on itself and is killed
// at the wall-clock limit.
inline constexpr int kMaxPdfTextPages = 100;                    // later pages are left out
inline constexpr std::size_t kMaxPdfTextBytes = 1024 * 1024;    // the text is cut there
inline constexpr std::size_t kPdfTextMemoryBytes = 768u << 20;  // the child's address space
inline constexpr int kPdfTextCpuSeconds = 20;
inline constexpr std::chrono::seconds kPdfTextTimeLimit{30};
inline constexpr const char* kPdfTextProgramName = "mendavor-pdf-text";
inline constexpr int kPdfTextRefused = 2;  // the child's exit code for a refusal, its text on stderr

// The text of every page, in page order, each ending in a form feed; at most kMaxPdfTextPages
// pages and kMaxPdfTextBytes bytes. Read in the child process. Failure: why the document could
// not be read ("not a readable PDF", "the PDF is encrypted", "the PDF's text could not be read
// within the time limit", "... within the memory limit", "the PDF text reader could not be
// started: ...").
std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf);

// The same reading in this process, with the page and byte limits but no limit of memory or
// time: for the child process only.
std::expected<std::string, std::string> extract_pdf_text_in_process(std::string_view pdf);

// The raw (still encoded) contents of the stream objects whose dictionary has /Subtype /Image and
// a /Filter that is /DCTDecode or an array holding it, in object-number order, empty ones left
// out. Failure: the document cannot be loaded, or is encrypted.
std::expected<std::vector<std::string>, std::string> extract_pdf_jpeg_images(std::string_view pdf);

}  // namespace mendavor::ocr_client
