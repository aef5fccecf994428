// UTF-16 documents: the layouts their first bytes show, and their text in UTF-8 (surrogate pairs,
// unpaired surrogates, an odd last byte), whole or in pieces.
#include <gtest/gtest.h>

#include "xml/utf16.h"

namespace mendavor::xml {
namespace {

TEST(Utf16Test, LayoutFromTheFirstBytes) {
  const std::pair<std::string, Utf16Layout> cases[] = {
      {"\xFF\xFE<", Utf16Layout::LittleEndian},
      {std::string("<\0", 2), Utf16Layout::LittleEndian},
      {"\xFE\xFF", Utf16Layout::BigEndian},
      {std::string("\0<", 2), Utf16Layout::BigEndian},
      {"<?", Utf16Layout::None},
      {"\xEF\xBB\xBF<", Utf16Layout::None},
      {"<", Utf16Layout::None},
      {std::string("\xC3\0", 2), Utf16Layout::None},
  };
  for (const auto& [head, layout] : cases) EXPECT_EQ(utf16_layout(head), layout) << head;
}

TEST(Utf16Test, DecodesToUtf8) {
  const struct {
    std::string bytes;
    Utf16Layout layout;
    std::string utf8;
  } cases[] = {
      {std::string("\xFF\xFE<\0\xE4\0", 6), Utf16Layout::LittleEndian, "<\xC3\xA4"},
      {std::string("\0<\x04\x1A", 4), Utf16Layout::BigEndian, "<\xD0\x9A"},
      {std::string("\xD8\x3D\xDE\x00", 4), Utf16Layout::BigEndian, "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xD8\x3D\0a", 4), Utf16Layout::BigEndian,
       "\xEF\xBF\xBD"
       "a"},                                                                 // unpaired high
      {std::string("\xDE\x00", 2), Utf16Layout::BigEndian, "\xEF\xBF\xBD"},  // lone low
      {std::string("a\0b", 3), Utf16Layout::LittleEndian, "a\xEF\xBF\xBD"},  // odd last byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.bytes, c.layout), c.utf8) << c.utf8;
    // The same text when the bytes arrive one at a time (code units and pairs split between pieces).
    Utf16ToUtf8 decoder(c.layout);
    std::string bytewise;
    for (char byte : c.bytes) decoder.feed(std::string_view(&byte, 1), bytewise);
    decoder.finish(bytewise);
    EXPECT_EQ(bytewise, c.utf8) << c.utf8 << " (byte by byte)";
  }
}

}  // namespace
}  // namespace mendavor::xml
