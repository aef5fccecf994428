// The two PDF readers of the child program `mendavor-pdf-text`: poppler-cpp for the text layer,
// qpdf's object layer for the JPEG images. They read the document in the calling process with no
// limit of memory or time, so only that child, which bounds itself first, calls them; the server
// library does not contain them (pdf_reading.h starts the child).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

// extract_pdf_text's reading (pdf_reading.h), with its page and byte limits.
std::expected<std::string, std::string> read_pdf_text_layer(std::string_view pdf);

// extract_pdf_jpeg_images's reading, with its byte limit. std::bad_alloc is left to the caller,
// which reports the memory limit.
std::expected<std::vector<std::string>, std::string> read_pdf_jpeg_images(std::string_view pdf);

}  // namespace mendavor::ocr_client
