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

TEST(PrintableUtf8, KeepsWhatTheUnicodeFontsPrintAndReplacesTheRest) {
  struct Case {
    std::string_view utf8;
    std::string expected;
  } cases[] = {
      {"Caf\xC3\xA9 \xCE\x95\xCE\xBB \xD0\x96 \xC5\x82\xC5\x91 \xE6\xBC\xA2 \xE2\x80\xA6",
       "Caf\xC3\xA9 \xCE\x95\xCE\xBB \xD0\x96 \xC5\x82\xC5\x91 \xE6\xBC\xA2 \xE2\x80\xA6"},  // Café Ελ Ж łő 漢 …
      {"a\tb\nc\rd", "a b c d"},
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"},  // beyond U+FFFF: one U+FFFD
      {std::string_view("x\x01y\0z\xC2\x85", 7), "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD"},  // C0, NUL, C1
      {"\xFF\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                               // one per invalid byte
  };
  for (const auto& c : cases) EXPECT_EQ(to_printable_utf8(c.utf8), c.expected) << c.utf8;
}

TEST(PdfDocEncoding, HoldsOnlyTextsItHasCodesFor) {
  EXPECT_TRUE(pdf_doc_encoding_holds("Jaarrekening 2024 \xE2\x80\x94 Caf\xC3\xA9 \xE2\x82\xAC"));
  EXPECT_TRUE(pdf_doc_encoding_holds(""));
  EXPECT_FALSE(pdf_doc_encoding_holds("\xCE\x95"));  // Ε
  EXPECT_FALSE(pdf_doc_encoding_holds("a\x01"));
  EXPECT_FALSE(pdf_doc_encoding_holds("\xFF"));
}

TEST(CutAtCharacter, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  } cases[] = {
      {"kort", 40, "kort"},
      {std::string(40, 'a'), 40, std::string(40, 'a')},                   // exactly fitting
      {std::string(41, 'a'), 40, std::string(40, 'a')},                   // one over
      {std::string(39, 'a') + "\xC3\xA9", 40, std::string(39, 'a')},      // é takes bytes 40 and 41
      {std::string(38, 'a') + "\xE2\x82\xAC", 40, std::string(38, 'a')},  // € takes bytes 39 to 41
      {std::string(37, 'a') + "\xE2\x82\xAC", 40, std::string(37, 'a') + "\xE2\x82\xAC"},
      {"\xE2\x82\xAC", 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_at_character(c.text, c.max_bytes), c.expected) << c.text;
}

}  // namespace
}  // namespace mendavor::pdf
