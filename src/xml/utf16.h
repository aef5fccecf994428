// UTF-16 documents: how their first bytes show it, and their text in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mendavor::xml {

enum class Utf16Layout { None, LittleEndian, BigEndian };

// The UTF-16 layout the first bytes of a document show: a byte-order mark, or a first character
// from ASCII (as a document's '<' or leading white space is) with its zero byte. None for fewer
// than two bytes, and for anything else.
Utf16Layout utf16_layout(std::string_view head);

// UTF-16 text turned into UTF-8 as its bytes arrive, in pieces cut anywhere (inside a code unit or
// between the halves of a surrogate pair); a byte-order mark at the start is left out, an unpaired
// surrogate or an odd last byte becomes U+FFFD.
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(Utf16Layout layout) : layout_(layout) {}

  // Appends the UTF-8 of the next piece to `out`.
  void feed(std::string_view bytes, std::string& out);
  // The input has ended: appends what was held back.
  void finish(std::string& out);

 private:
  void take(std::uint32_t unit, std::string& out);

  Utf16Layout layout_;
  int odd_byte_ = -1;       // the first byte of a code unit whose second has not come yet
  std::uint32_t high_ = 0;  // a high surrogate waiting for its low half
  bool at_start_ = true;    // no code unit yet: a byte-order mark is still possible
};

// The UTF-16 text in UTF-8, as Utf16ToUtf8 turns it.
std::string utf16_to_utf8(std::string_view bytes, Utf16Layout layout);

}  // namespace mendavor::xml
