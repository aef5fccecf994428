// A document's bytes as UTF-8 before the XML reader sees them: UTF-16 by its first bytes, else the
// encoding its XML declaration names (UTF-8, US-ASCII, ISO-8859-1, ISO-8859-15, Windows-1252),
// and for a document that names UTF-8 or nothing but is not UTF-8, Windows-1252: the code page
// such files are written in.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::xml {

struct Utf8Document {
  // The converted text; absent when the bytes are UTF-8 as they stand (no copy is made then).
  std::optional<std::string> converted;
  // The document names UTF-8 or nothing, but its bytes are not UTF-8: read as Windows-1252.
  bool fallback = false;

  // The document's text in UTF-8. REQUIRES: `bytes` are the ones this was made from.
  std::string_view text(std::string_view bytes) const { return converted ? std::string_view(*converted) : bytes; }
};

// The start of a document that holds any real XML declaration, a byte-order mark included.
inline constexpr std::size_t kXmlDeclarationBytes = 512;

// The encoding the XML declaration at the start of `bytes` names, as written; absent when there
// is no declaration or it names none.
std::optional<std::string_view> declared_encoding(std::string_view bytes);

// Whether a document's first bytes `head` (fed as they arrive) tell all its declaration can: the
// declaration is whole, the document does not open with one, or kXmlDeclarationBytes are there.
bool declaration_is_settled(std::string_view head);

// The encodings this reader decodes besides UTF-16 (which the bytes themselves show).
enum class CodePage { Utf8, Latin1, Latin9, Windows1252 };

// The code page `name` names (any case; UTF-8, US-ASCII, ISO-8859-1, ISO-8859-15, Windows-1252 and
// their common aliases); absent for any other name.
std::optional<CodePage> code_page_named(std::string_view name);

// Whether `name` names a Unicode encoding of code units wider than a byte (UTF-16, UTF-32, UCS-2,
// UCS-4, in any of their spellings): one a document can only be in when its bytes show it.
bool names_wide_unicode(std::string_view name);

// Appends `bytes`, written in `page`, to `out` as UTF-8 (UTF-8 bytes as they stand). Every byte is
// a character of its own, so the bytes may be cut anywhere.
void append_decoded(std::string_view bytes, CodePage page, std::string& out);

// `bytes` as UTF-8. Failure (a declared encoding this reader does not know):
// "the encoding '{name}' is not supported; UTF-8, ISO-8859-1, ISO-8859-15 and Windows-1252
// are". The declaration itself is left as written: read the text with the reader's `utf8` flag.
std::expected<Utf8Document, std::string> as_utf8(std::string_view bytes);

// Each byte as the character of that code in ISO-8859-1 (0x80-0x9F the C1 controls).
std::string decode_latin1(std::string_view bytes);

// Each byte as its character in Windows-1252; the five codes that page leaves out become the C1
// control of the same number.
std::string decode_windows_1252(std::string_view bytes);

}  // namespace mendavor::xml
