// What the server reads out of an uploaded PDF without OCR: its text layer and the JPEG images it
// stores (the DCTDecode streams, as stored). Neither is read in the server process: both readings
// run in the bounded child program `mendavor-pdf-text` (pdf_child_readers.h), so that a document
// built to exhaust memory or time ends that child only.
//
// Damaged and encrypted documents give a failure, which callers treat as "no text layer" or "no
// images". No function throws. Thread-safe: every call starts its own child.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

// What one reading may take. A small PDF can hold compressed text operators that grow to
// gigabytes of text objects, or a cross-reference stream that decodes to gigabytes of zeros, so
// the reading runs in a child process of its own (the program `mendavor-pdf-text`), which sets
// the memory and CPU limits on itself and is killed at the wall-clock limit.
inline constexpr int kMaxPdfTextPages = 100;                    // later pages are left out
inline constexpr std::size_t kMaxPdfTextBytes = 1024 * 1024;    // the text is cut there
inline constexpr std::size_t kMaxPdfImageBytes = 16u << 20;     // later images are left out
inline constexpr std::size_t kPdfTextMemoryBytes = 768u << 20;  // the child's address space
inline constexpr int kPdfTextCpuSeconds = 20;
inline constexpr std::chrono::seconds kPdfTextTimeLimit{30};
inline constexpr const char* kPdfTextProgramName = "mendavor-pdf-text";
inline constexpr int kPdfTextRefused = 2;  // the child's exit code for a refusal, its text on stderr
// The child's argument that asks for the JPEG images instead of the text layer.
inline constexpr std::string_view kPdfImagesMode = "--jpeg-images";

// The text of every page, in page order, each ending in a form feed; at most kMaxPdfTextPages
// pages and kMaxPdfTextBytes bytes. Read in the child process. Failure: why the document could
// not be read ("not a readable PDF", "the PDF is encrypted", "the PDF's text could not be read
// within the time limit", "... within the memory limit", "the PDF reader could not be
// started: ...").
std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf);

// The raw (still encoded) contents of the stream objects whose dictionary has /Subtype /Image and
// a /Filter that is /DCTDecode or an array holding it, in object-number order, empty ones left
// out, at most kMaxPdfImageBytes in all. Read in the child process. Failure: the document cannot
// be loaded, is encrypted, or its reading met the child's limits ("the PDF's images could not be
// read within the memory limit", "... within the time limit").
std::expected<std::vector<std::string>, std::string> extract_pdf_jpeg_images(std::string_view pdf);

// The child's answer in images mode: each image as its length (4 bytes, most significant first)
// followed by its bytes.
void append_image_frame(std::string& out, std::string_view image);
// The images of such an answer; nothing when it is cut short.
std::expected<std::vector<std::string>, std::string> read_image_frames(std::string_view frames);

}  // namespace mendavor::ocr_client
