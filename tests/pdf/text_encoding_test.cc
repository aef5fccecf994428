#include "pdf/text_encoding.h"

#include <gtest/gtest.h>

namespace mendavor::pdf {
namespace {

TEST(WinAnsi, MapsWhatItHoldsAndReplacesTheRest) {
  struct Case {
    const char* utf8;
    std::string expected;
  } cases[] = {
      {"Boeking #42", "Boeking #42"},
      {"\xE2\x82\xAC 12,50", "\x80 12,50"},                      // €
      {"Caf\xC3\xA9 \xC3\xAB", "Caf\xE9 \xEB"},                  // é ë
      {"\xE2\x80\x94\xE2\x80\x9C\xE2\x80\x9D", "\x97\x93\x94"},  // — “ ”
      {"\xC5\x92\xC5\xA0\xC5\xBD\xC6\x92", "\x8C\x8A\x8E\x83"},  // Œ Š Ž ƒ
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},                          // no-break space, ÿ
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "?\xF3"
       "d?"},                                  // Łódź: Ł and ź are not in WinAnsi
      {"\xE6\xBC\xA2\xF0\x9F\x98\x80", "??"},  // 漢 and an emoji: one '?' per character
      {"a\tb\nc\rd", "a b c d"},
      {"x\x01y\x7Fz", "x?y?z"},                          // control characters
      {"\xFF\xC0\xAF\xED\xA0\x80\xE2\x82", "????????"},  // invalid, overlong, surrogate, truncated
  };
  for (const auto& c : cases) EXPECT_EQ(to_win_ansi(c.utf8), c.expected) << c.utf8;
  EXPECT_EQ(to_win_ansi(std::string_view("a\0b", 3)), "a?b");  // never a NUL for the C API
}

TEST(PdfDocEncoding, DiffersFromWinAnsiWhereItShould) {
  EXPECT_EQ(to_pdf_doc_encoding("Jaarrekening 2024 \xE2\x80\x94 Caf\xC3\xA9"), "Jaarrekening 2024 \x84 Caf\xE9");
  EXPECT_EQ(to_pdf_doc_encoding("\xE2\x82\xAC\xC5\x81\xE2\x80\xA2"), "\xA0\x95\x80");  // € Ł •
  EXPECT_EQ(to_pdf_doc_encoding("\xC2\xA0\xC2\xAD"), " ?");  // no-break space; the soft hyphen has no code
}

}  // namespace
}  // namespace mendavor::pdf
