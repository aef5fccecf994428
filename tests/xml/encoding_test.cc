// The bytes of a document as UTF-8: by the encoding its declaration names, Windows-1252 for bytes
// that claim UTF-8 but are not, and a refusal for encodings this reader does not know.
#include "xml/encoding.h"

#include <gtest/gtest.h>

namespace mendavor::xml {
namespace {

// The body goes in byte for byte, whatever the declaration says, so a row can pair a name with
// bytes that contradict it. An empty name yields encoding="", which is not the same as having no
// encoding at all.
std::string declared(std::string_view encoding, std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?><a>" + std::string(body) + "</a>";
}

TEST(XmlEncoding, ReadsTheDeclaredEncodingOrFallsBackToWindows1252) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;  // the expected UTF-8 text
    // False means the input already serves as the text, including any UTF-8 byte-order mark it
    // starts with.
    bool converted;
    // True only where Windows-1252 was a guess. In the row with C3 28, C3 opens a two-byte
    // sequence that '(' cannot continue, so the bytes are read singly as U+00C3 and '('. A
    // declared code page converts without setting this.
    bool fallback;
  };
  const std::string utf8 = declared("UTF-8", "caf\xC3\xA9");
  const Case cases[] = {
      {"UTF-8 as it stands", utf8, utf8, false, false},
      {"no declaration, UTF-8", "<a>\xE2\x82\xAC</a>", "<a>\xE2\x82\xAC</a>", false, false},
      {"UTF-8 declared, Latin-1 bytes", declared("UTF-8", "caf\xE9 \x80"), declared("UTF-8", "caf\u00e9 \u20ac"), true,
       true},
      {"nothing declared, Latin-1 bytes", "<a>caf\xE9</a>", "<a>caf\u00e9</a>", true, true},
      {"lower-case utf-8 declared, invalid sequence", declared("utf-8", "\xC3("), declared("utf-8", "\u00c3("), true,
       true},
      {"ISO-8859-1 keeps 0x80 a control", declared("ISO-8859-1", "\xE9\x80"), declared("ISO-8859-1", "\u00e9\u0080"),
       true, false},
      {"latin1 alias in single quotes", "<?xml version='1.0' encoding='latin1'?><a>\xFF</a>",
       "<?xml version='1.0' encoding='latin1'?><a>\u00ff</a>", true, false},
      {"ISO-8859-1 declared, UTF-8 bytes: the declaration wins", declared("iso-8859-1", "\xC3\xA9"),
       declared("iso-8859-1", "\u00c3\u00a9"), true, false},
      {"ISO-8859-1 declared behind a UTF-8 byte-order mark: the mark wins",
       "\xEF\xBB\xBF" + declared("iso-8859-1", "\xC3\xA9"), "\xEF\xBB\xBF" + declared("iso-8859-1", "\u00e9"), false,
       false},
      {"Windows-1252", declared("windows-1252", "\x80\x93x\x94\x81"),
       declared("windows-1252", "\u20ac\u201cx\u201d\u0081"), true, false},
      {"ISO-8859-15", declared("ISO-8859-15", "\xA4\xBD\xE9"), declared("ISO-8859-15", "\u20ac\u0153\u00e9"), true,
       false},
      {"US-ASCII", declared("US-ASCII", "plain"), declared("US-ASCII", "plain"), false, false},
      {"UTF-16 by its byte-order mark", std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), "<a>\u00e9</a>", true,
       false},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + declared("UTF-8", "x"), "\xEF\xBB\xBF" + declared("UTF-8", "x"), false,
       false},
  };
  for (const Case& c : cases) {
    auto document = as_utf8(c.bytes);
    // An assertion rather than an expectation, because the lines below dereference the result. The
    // first failure therefore ends the whole test, not just its row.
    ASSERT_TRUE(document) << c.name << ": " << document.error();
    // The original bytes are passed in again, since a row without conversion expects exactly those
    // back.
    EXPECT_EQ(document->text(c.bytes), c.text) << c.name;
    EXPECT_EQ(document->converted.has_value(), c.converted) << c.name;
    EXPECT_EQ(document->fallback, c.fallback) << c.name;
  }
}

// The error repeats the name as the document spells it, capitals included. An empty name is
// refused too, whereas a document that names no encoding is read as UTF-8 or by the fallback.
TEST(XmlEncoding, RefusesEncodingsItCannotRead) {
  const std::pair<std::string, std::string> cases[] = {
      {declared("Shift_JIS", "x"), "Shift_JIS"},
      {declared("UTF-16", "x"), "UTF-16"},  // named, but its bytes are not UTF-16
      {declared("", "x"), ""},
  };
  for (const auto& [bytes, name] : cases) {
    auto document = as_utf8(bytes);
    ASSERT_FALSE(document) << name;
    EXPECT_EQ(document.error(),
              "the encoding '" + name + "' is not supported; UTF-8, ISO-8859-1, ISO-8859-15 and Windows-1252 are");
  }
}

// The result is the bare name without its quotes, of either kind, and spaces around '=' are
// accepted. A missing name is nullopt, so that callers can tell it from an empty one.
TEST(XmlEncoding, FindsTheDeclaredName) {
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\" encoding = 'cp1252' ?><a/>"), "cp1252");
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\"?><a encoding=\"x\"/>"), std::nullopt);  // not in the declaration
  EXPECT_EQ(declared_encoding("<a/><?xml version=\"1.0\" encoding=\"x\"?>"), std::nullopt);  // not at the start
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\" encoding=\"x"), std::nullopt);          // never closed
}

TEST(XmlEncoding, SingleByteDecoders) {
  // Each byte becomes the code point of the same number, so E9 turns into U+00E9, two bytes in
  // UTF-8, and 80 stays a control character.
  EXPECT_EQ(decode_latin1(std::string("a\xE9\x80\xFF", 4)), "a\u00e9\u0080\u00ff");
  // Windows-1252 differs from Latin-1 only between 80 and 9F: 80 becomes the euro sign and 9F
  // becomes U+0178. 8D has no character assigned there and keeps its number instead of failing,
  // and A0 is the first byte past that range.
  EXPECT_EQ(decode_windows_1252(std::string("\x80\x8D\x9F\xA0", 4)), "\u20ac\u008d\u0178\u00a0");
}

}  // namespace
}  // namespace mendavor::xml
