// The decoding in front of the markup scan: which encoding the first bytes settle on, the UTF-8
// it hands on, and what it refuses, with the declaration counting and (for callers that decoded
// the bytes themselves) not; each fed whole and byte by byte.
#include <gtest/gtest.h>

#include "xml/document_decoder.h"

namespace mendavor::xml {
namespace {

using Verdict = DocumentDecoder::Verdict;

// Widens each ASCII character to a two-byte code unit, with the zero byte second for little-endian
// and first for big-endian: '<' becomes 3C 00 or 00 3C. The pair is built from a braced list
// because a plain literal would end at its zero byte. Input beyond ASCII would not come out as
// UTF-16, since a byte is widened without being decoded.
std::string utf16(std::string_view ascii, bool little_endian, bool bom) {
  std::string out;
  if (bom) out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// Verdict and text are compared together, so a row that is refused carries an empty text.
struct Outcome {
  Verdict verdict;
  std::string text;  // the UTF-8 handed on, when Ok
};

// Feeds the document in one piece. finish() has to follow even then, because a short document may
// still be waiting for more bytes and is settled only at its end.
Outcome decode_whole(std::string_view bytes, bool declaration_counts) {
  DocumentDecoder decoder(declaration_counts);
  std::string out;
  decoder.feed(bytes, out);
  decoder.finish(out);
  // Whatever was handed on before a refusal is dropped here. How much that is may depend on the
  // size of the pieces, so the table compares text for accepted documents only.
  return {decoder.verdict(), decoder.verdict() == Verdict::Ok ? out : ""};
}

// Splits the byte-order mark, the declaration and the two-byte code units across calls, so the
// decoder has to carry its state from one feed to the next. The outcome must equal that of
// decode_whole.
Outcome decode_bytewise(std::string_view bytes, bool declaration_counts) {
  DocumentDecoder decoder(declaration_counts);
  std::string out;
  // The view points at the loop variable and is good for this one call only, so the decoder must
  // copy any byte it still needs later.
  for (char c : bytes) decoder.feed(std::string_view(&c, 1), out);
  decoder.finish(out);
  return {decoder.verdict(), decoder.verdict() == Verdict::Ok ? out : ""};
}

TEST(DocumentDecoderTest, SettlesTheEncodingFromTheFirstBytes) {
  // Stops short of "?>" so that a row can append it in UTF-16. The closing then reads 3F 00 3E 00,
  // and a search for the two adjacent ASCII bytes finds nothing.
  const std::string declared_utf16le = "<?xml version=\"1.0\" encoding=\"UTF-16LE\"";
  const struct {
    const char* name;
    std::string bytes;
    // What is expected when the declaration counts. The expectation for bytes the caller has
    // decoded is not stored but derived from this one in the loop.
    Outcome declaration_counts;
  } cases[] = {
      {"no declaration", "<r>\xC3\xA9</r>", {Verdict::Ok, "<r>\xC3\xA9</r>"}},
      {"UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
       {Verdict::Ok, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"}},
      {"a UTF-8 byte-order mark is left out", "\xEF\xBB\xBF<r/>", {Verdict::Ok, "<r/>"}},
      {"windows-1252",
       "<?xml version='1.0' encoding='windows-1252'?><r>\x80</r>",
       {Verdict::Ok, "<?xml version='1.0' encoding='windows-1252'?><r>\xE2\x82\xAC</r>"}},
      {"ISO-8859-15",
       "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><r>\xA4</r>",
       {Verdict::Ok, "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><r>\xE2\x82\xAC</r>"}},
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
       {Verdict::Ok, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>"}},
      {"an encoding named in an attribute only",
       "<r a=\"encoding='UTF-7'\"/>",
       {Verdict::Ok, "<r a=\"encoding='UTF-7'\"/>"}},
      {"a UTF-8 byte-order mark outweighs a declared code page",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>",
       {Verdict::Ok, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>"}},
      {"UTF-16 LE with BOM", utf16("<r>x</r>", true, true), {Verdict::Ok, "<r>x</r>"}},
      {"UTF-16 BE without BOM, declaring another encoding",
       utf16("<?xml version='1.0' encoding='ISO-8859-1'?><r/>", false, false),
       {Verdict::Ok, "<?xml version='1.0' encoding='ISO-8859-1'?><r/>"}},
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r/+AD4-", {Verdict::UnsupportedEncoding, ""}},
      {"ISO-2022-JP", "<?xml version='1.0' encoding='ISO-2022-JP'?><r/>", {Verdict::UnsupportedEncoding, ""}},
      {"EBCDIC named behind a BOM",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"IBM037\"?><r/>",
       {Verdict::UnsupportedEncoding, ""}},
      {"ASCII declaring UTF-16LE, then UTF-16LE",
       declared_utf16le + utf16("?><r/>", true, false),
       {Verdict::MisdeclaredEncoding, ""}},
      {"ASCII declaring UTF-16BE, then UTF-16BE",
       "<?xml version=\"1.0\" encoding=\"utf-16be\"" + utf16("?><r/>", false, false),
       {Verdict::MisdeclaredEncoding, ""}},
      {"ASCII declaring UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", {Verdict::MisdeclaredEncoding, ""}},
      {"ASCII declaring UTF-32", "<?xml version=\"1.0\" encoding=\"UTF-32\"?><r/>", {Verdict::MisdeclaredEncoding, ""}},
      {"UCS-4", std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), {Verdict::UnreadableEncoding, ""}},
      {"EBCDIC", "\x4C\x6F\xA7\x94\x93", {Verdict::UnreadableEncoding, ""}},
  };
  for (const auto& c : cases) {
    // Both ways of feeding share one expectation, so a verdict that depended on where the input is
    // cut would fail in one of the two runs.
    for (bool bytewise : {false, true}) {
      Outcome got = bytewise ? decode_bytewise(c.bytes, true) : decode_whole(c.bytes, true);
      EXPECT_EQ(got.verdict, c.declaration_counts.verdict) << c.name << (bytewise ? " (byte by byte)" : "");
      EXPECT_EQ(got.text, c.declaration_counts.text) << c.name << (bytewise ? " (byte by byte)" : "");
    }
    // Decoded by the caller: the bytes pass as they are (a UTF-8 BOM left out), the declaration
    // unread; only UCS-4 and EBCDIC are still refused.
    Outcome caller_decoded = decode_whole(c.bytes, false);
    // This branch goes by the verdict of the first run: rows refused for their declared name, such
    // as UTF-7, must now pass, while those refused for their byte layout must not.
    if (c.declaration_counts.verdict == Verdict::UnreadableEncoding) {
      EXPECT_EQ(caller_decoded.verdict, Verdict::UnreadableEncoding) << c.name;
    } else {
      std::string_view bytes = c.bytes;
      // Only the three-byte UTF-8 mark is taken off the expectation. A UTF-16 row is expected back
      // with its FF FE and its zero bytes in place.
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
      EXPECT_EQ(caller_decoded.verdict, Verdict::Ok) << c.name;
      EXPECT_EQ(caller_decoded.text, bytes) << c.name;
    }
  }
}

// Each input ends before the start of the document is complete, so the result depends on finish()
// releasing what was held back. The last one breaks off inside its declaration and must still come
// out in full.
TEST(DocumentDecoderTest, ShortDocumentsSettleAtTheirEnd) {
  EXPECT_EQ(decode_whole("<r", true).text, "<r");
  EXPECT_EQ(decode_whole("", true).verdict, Verdict::Ok);
  EXPECT_EQ(decode_whole(utf16("<", true, false), true).text, "<");
  EXPECT_EQ(decode_whole("<?xml version='1.0' encoding='latin1'", true).text, "<?xml version='1.0' encoding='latin1'");
}

}  // namespace
}  // namespace mendavor::xml
