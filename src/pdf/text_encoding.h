// The text forms the PDF writer hands to libharu: UTF-8 cleaned for the embedded Unicode fonts,
// WinAnsi for the standard (base-14) fonts, PDFDocEncoding for document information such as the
// title; and the cut of a UTF-8 text at a character boundary.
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
// True when every character of `utf8` has a code in PDFDocEncoding (to_pdf_doc_encoding loses
// nothing).
bool pdf_doc_encoding_holds(std::string_view utf8);

// UTF-8 as the Unicode fonts take it: tab, line feed and carriage return become a space; other
// control characters, characters beyond U+FFFF (which the library's UTF-8 reader does not take)
// and each byte of an invalid sequence become U+FFFD. Never contains a NUL byte. Cannot fail.
std::string to_printable_utf8(std::string_view utf8);

// `text` cut to at most `max_bytes` bytes without splitting a UTF-8 character.
std::string_view cut_at_character(std::string_view text, std::size_t max_bytes);

}  // namespace mendavor::pdf
