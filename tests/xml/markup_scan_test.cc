// The markup scan in front of the XML reader: the limits of a start tag at their boundaries, the
// places where '<', '>' and '=' are not markup (quoted values, comments, CDATA, instructions),
// the document type in every layout the parser reads, each fed whole and byte by byte; and the
// reader's refusal texts.
#include <gtest/gtest.h>

#include "xml/markup_scan.h"
#include "xml/reader.h"

namespace mendavor::xml {
namespace {

using Verdict = MarkupScan::Verdict;

// "<t a0="" a1="" ...>" with `count` attributes.
std::string tag_with_attributes(std::size_t count) {
  std::string tag = "<t";
  for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"\"";
  return tag + ">";
}

// "<t a="xxx...">" exactly `bytes` long.
std::string tag_of_length(std::size_t bytes) {
  const std::size_t filler = bytes - std::string_view("<t a=\"\">").size();
  return "<t a=\"" + std::string(filler, 'x') + "\">";
}

std::string utf16(std::string_view ascii, bool little_endian, bool bom) {
  std::string out;
  if (bom) out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

Verdict scan_whole(std::string_view document) {
  MarkupScan scan;
  return scan.feed(document);
}

Verdict scan_bytewise(std::string_view document) {
  MarkupScan scan;
  for (char c : document) scan.feed(std::string_view(&c, 1));
  return scan.verdict();
}

struct Case {
  const char* name;
  std::string document;
  Verdict expected;
};

TEST(MarkupScanTest, RefusesExactlyWhatCrossesALimit) {
  const std::string hostile = tag_with_attributes(257);
  const std::string decl = "<?xml version=\"1.0\"?>";
  const Case cases[] = {
      {"256 attributes", decl + "<r>" + tag_with_attributes(256) + "</t></r>", Verdict::Ok},
      {"257 attributes", decl + "<r>" + hostile + "</t></r>", Verdict::TooManyAttributes},
      {"257 attributes on the root", hostile + "</t>", Verdict::TooManyAttributes},
      {"a tag of 64 KiB", "<r>" + tag_of_length(65536) + "</t></r>", Verdict::Ok},
      {"a tag of 64 KiB and one byte", "<r>" + tag_of_length(65537) + "</t></r>", Verdict::TagTooLong},
      {"a tag that never ends", "<r><t a=\"" + std::string(70000, 'x'), Verdict::TagTooLong},
      {"'=' inside quoted values", "<r a=\"" + std::string(300, '=') + "\" b='" + std::string(300, '=') + "'/>",
       Verdict::Ok},
      {"'>' inside a double-quoted value", "<r x=\">\"" + hostile.substr(2), Verdict::TooManyAttributes},
      {"'>' inside a single-quoted value", "<r x='>\"'" + hostile.substr(2), Verdict::TooManyAttributes},
      {"tags inside a comment", "<r><!-- " + hostile + " <!DOCTYPE r> -- -> --></r>", Verdict::Ok},
      {"a tag after a comment", "<r><!-- x --->" + hostile + "</r>", Verdict::TooManyAttributes},
      {"tags inside CDATA", "<r><![CDATA[" + hostile + " ]> ]]]></r>", Verdict::Ok},
      {"a tag after CDATA", "<r><![CDATA[x]]>" + hostile + "</r>", Verdict::TooManyAttributes},
      {"tags inside an instruction", "<?pi " + hostile + " ? > ?><r/>", Verdict::Ok},
      {"a tag after an instruction",
       "<?pi x ?"
       "?>" +
           hostile,
       Verdict::TooManyAttributes},
      {"end tags are not start tags", "<r></r " + std::string(70000, ' ') + ">", Verdict::Ok},
      {"a document type", decl + "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", Verdict::Doctype},
      {"a document type after a comment", "<!-- c --><!DOCTYPE r><r/>", Verdict::Doctype},
      {"a document type after the root", "<r/><!DOCTYPE r>", Verdict::Doctype},
      {"UTF-16 LE with BOM, document type", utf16("<?xml version=\"1.0\"?><!DOCTYPE r><r/>", true, true),
       Verdict::Doctype},
      {"UTF-16 BE with BOM, document type", utf16("<!DOCTYPE r><r/>", false, true), Verdict::Doctype},
      {"UTF-16 LE without BOM, document type", utf16("<?xml version=\"1.0\"?><!DOCTYPE r><r/>", true, false),
       Verdict::Doctype},
      {"UTF-16 BE without BOM, document type", utf16("<?xml version=\"1.0\"?><!DOCTYPE r><r/>", false, false),
       Verdict::Doctype},
      {"UTF-16 LE, 257 attributes", utf16("<r>" + hostile + "</r>", true, true), Verdict::TooManyAttributes},
      {"UTF-16 LE, a tag of 64 KiB", utf16("<r>" + tag_of_length(32768) + "</r>", true, true), Verdict::Ok},
      {"UTF-16 LE, a tag over 64 KiB", utf16("<r>" + tag_of_length(32769) + "</r>", true, true), Verdict::TagTooLong},
      {"UTF-16 BE, an ordinary document", utf16("<?xml version=\"1.0\"?><r a=\"1\">\xC3</r>", false, true),
       Verdict::Ok},
      {"UCS-4", std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), Verdict::UnreadableEncoding},
      {"EBCDIC", "\x4C\x6F\xA7\x94\x93", Verdict::UnreadableEncoding},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_whole(c.document), c.expected) << c.name;
    EXPECT_EQ(scan_bytewise(c.document), c.expected) << c.name << " (byte by byte)";
  }
}

// Where the parser honours the document's declaration, an encoding whose markup is not ASCII in
// the bytes (UTF-7 writes '<' as "+ADw-") would hide a document type from the scan.
TEST(MarkupScanTest, ADeclaredEncodingThatHidesMarkupIsRefusedWhereTheParserHonoursIt) {
  const struct {
    std::string_view document;
    Verdict honoured;  // the declaration counts
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r/+AD4-", Verdict::UnscannableDeclaredEncoding},
      {"<?xml version='1.0' encoding='ISO-2022-JP'?><r/>", Verdict::UnscannableDeclaredEncoding},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"IBM037\"?><r/>", Verdict::UnscannableDeclaredEncoding},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", Verdict::Ok},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>", Verdict::Ok},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><r/>", Verdict::Ok},
      {"<?xml version=\"1.0\"?><r/>", Verdict::Ok},
      {"<r a=\"encoding='UTF-7'\"/>", Verdict::Ok},
  };
  for (const auto& c : cases) {
    MarkupScan whole(/*declaration_counts=*/true);
    EXPECT_EQ(whole.feed(c.document), c.honoured) << c.document;
    MarkupScan bytewise(/*declaration_counts=*/true);
    Verdict verdict = Verdict::Ok;
    for (char ch : c.document) verdict = bytewise.feed(std::string_view(&ch, 1));
    EXPECT_EQ(verdict, c.honoured) << c.document << " (byte by byte)";
    EXPECT_EQ(scan_whole(c.document), Verdict::Ok) << c.document << " (declaration ignored)";
  }
}

TEST(MarkupScanTest, ARefusalSticks) {
  MarkupScan scan;
  EXPECT_EQ(scan.feed("<!DOCTYPE r>"), Verdict::Doctype);
  EXPECT_EQ(scan.feed("<r/>"), Verdict::Doctype);
}

// The reader's refusals, in the default wording: a start tag of 100,000 attributes (about 1 MB)
// is refused without reaching libxml2's duplicate check.
TEST(MarkupScanTest, TheReaderRefusesWithTheScansText) {
  const std::pair<std::string, std::string> cases[] = {
      {"<r>" + tag_with_attributes(100000) + "</t></r>", "a start tag has more than 256 attributes"},
      {"<r>" + tag_of_length(65537) + "</t></r>", "a start tag is longer than 65536 bytes"},
      {utf16("<!DOCTYPE r><r/>", true, false), "a document type declaration is not allowed"},
      {std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), "the document's encoding is not supported (UCS-4 or EBCDIC)"},
      {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>",
       "the encoding the document declares is not supported"},
  };
  for (const auto& [document, text] : cases) {
    MemoryInput input(document);
    auto reader = Reader::open(input, nullptr);
    std::string refusal = reader ? "read to the end" : reader.error().text();
    Result<bool> step = reader.has_value();
    while (step && *step) step = reader->next();
    if (!step) refusal = step.error().text();
    EXPECT_EQ(refusal, text);
  }
}

}  // namespace
}  // namespace mendavor::xml
