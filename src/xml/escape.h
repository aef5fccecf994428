// Escaping text for the XML documents the program writes: the five entities, and what to do with
// the characters XML 1.0 does not allow in a document (so that every file written parses).
#pragma once

#include <string>
#include <string_view>

namespace mendavor::xml {

// What becomes of a character XML 1.0 forbids (a control character other than tab, LF and CR,
// U+FFFE, U+FFFF) and of bytes that are not UTF-8.
enum class Forbidden {
  Replace,  // U+FFFD in its place
  Drop,     // left out; bytes that are not UTF-8 still become U+FFFD
};

// Appends `text` with `&`, `<`, `>`, `"` and `'` as their entities, tab, LF and CR as they are,
// and the forbidden characters handled as `forbidden` says. Never fails; thread-safe.
void append_escaped_text(std::string& out, std::string_view text, Forbidden forbidden);

// The text escaped for an element or attribute value, forbidden characters left out.
std::string escape_xml_text(std::string_view text);

}  // namespace mendavor::xml
