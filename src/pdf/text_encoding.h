// The single-byte encodings a PDF with the standard fonts needs: WinAnsi for page text and
// PDFDocEncoding for document information such as the title.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::pdf {

// UTF-8 to WinAnsi (Windows-1252), one byte per character. Characters WinAnsi lacks, control
// characters other than tab, line feed and carriage return (which become a space), and each byte
// of an invalid UTF-8 sequence become '?'. Never contains a NUL byte. Cannot fail.
std::string to_win_ansi(std::string_view utf8);

// UTF-8 to PDFDocEncoding, the encoding of PDF text strings without a byte-order mark. Same
// replacement rules as to_win_ansi. Cannot fail.
std::string to_pdf_doc_encoding(std::string_view utf8);

}  // namespace mendavor::pdf
