// UTF-16 documents: how their first bytes show it, and their text in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::xml {

enum class Utf16Layout { None, LittleEndian, BigEndian };

// The UTF-16 layout the first bytes of a document show: a byte-order mark, or a first character
// from ASCII (as a document's '<' or leading white space is) with its zero byte. None for fewer
// than two bytes, and for anything else.
Utf16Layout utf16_layout(std::string_view head);

// The UTF-16 text in UTF-8, without its byte-order mark; an unpaired surrogate or an odd last
// byte becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, Utf16Layout layout);

}  // namespace mendavor::xml
