// The markup scan in front of the XML reader: the limits of a start tag at their boundaries, the
// places where '<', '>' and '=' are not markup (quoted values, comments, CDATA, instructions),
// a NUL byte; each fed whole and byte by byte; and the reader's refusal texts, also for documents
// in UTF-16, which the reader decodes before the scan.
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

// The reader's refusal text for `document`, or "read to the end".
std::string outcome(const std::string& document) {
  MemoryInput input(document);
  auto reader = Reader::open(input, nullptr);
  std::string refusal = reader ? "read to the end" : reader.error().text();
  Result<bool> step = reader.has_value();
  while (step && *step) step = reader->next();
  if (!step) refusal = step.error().text();
  return refusal;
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
      {"a NUL byte", std::string("<r>\0</r>", 8), Verdict::NulCharacter},
      {"UTF-16 as a byte scan sees it", utf16("<r/>", true, false), Verdict::NulCharacter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_whole(c.document), c.expected) << c.name;
    EXPECT_EQ(scan_bytewise(c.document), c.expected) << c.name << " (byte by byte)";
  }
}

// Through the reader a document in UTF-16 reaches the scan as UTF-8, so the limits count
// characters of markup as in any other document.
TEST(MarkupScanTest, TheReaderScansUtf16DocumentsAfterDecodingThem) {
  const std::string hostile = tag_with_attributes(257);
  const std::pair<std::string, std::string> cases[] = {
      {utf16("<?xml version=\"1.0\"?><!DOCTYPE r><r/>", true, true), "a document type declaration is not allowed"},
      {utf16("<!DOCTYPE r><r/>", false, true), "a document type declaration is not allowed"},
      {utf16("<?xml version=\"1.0\"?><!DOCTYPE r><r/>", false, false), "a document type declaration is not allowed"},
      {utf16("<r>" + hostile + "</t></r>", true, true), "a start tag has more than 256 attributes"},
      {utf16("<r>" + tag_of_length(65536) + "</t></r>", true, true), "read to the end"},
      {utf16("<r>" + tag_of_length(65537) + "</t></r>", true, false), "a start tag is longer than 65536 bytes"},
      {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"1\">\xC3</r>", false, true), "read to the end"},
  };
  for (const auto& [document, text] : cases) EXPECT_EQ(outcome(document), text) << document.size();
}

// An Input that counts the bytes the reader takes from it.
class CountingInput final : public Input {
 public:
  explicit CountingInput(std::string_view bytes) : input_(bytes) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    auto got = input_.read(buffer, size);
    if (got) taken += *got;
    return got;
  }
  std::size_t taken = 0;

 private:
  MemoryInput input_;
};

// A sheet of 60,000 attributes in one tag (about 1 MB) is refused after a small part of it is
// read, whether its declaration lies about the encoding or it truly is UTF-16.
TEST(MarkupScanTest, AHostileDocumentIsRefusedBeforeMostOfItIsRead) {
  const std::string tag = "<r>" + tag_with_attributes(60000) + "</t></r>";
  const std::string documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-16LE\"" + utf16("?>" + tag, true, false),
      "<?xml version=\"1.0\" encoding=\"UTF-16BE\"" + utf16("?>" + tag, false, false),
      utf16("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + tag, true, true),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + tag,
  };
  for (const std::string& document : documents) {
    CountingInput input(document);
    auto reader = Reader::open(input, nullptr);
    bool refused = !reader;
    if (reader) {
      Result<bool> step = true;
      while (step && *step) step = reader->next();
      refused = !step;
    }
    EXPECT_TRUE(refused) << document.substr(0, 40);
    EXPECT_LT(input.taken, 64 * 1024u) << document.substr(0, 40);
    EXPECT_GT(document.size(), 500 * 1024u);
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
      {utf16("<r>" + tag_with_attributes(100000) + "</t></r>", true, true), "a start tag has more than 256 attributes"},
      {utf16("<r>" + tag_of_length(65537) + "</t></r>", false, true), "a start tag is longer than 65536 bytes"},
      {std::string("<r>\0</r>", 8), "the document holds a NUL character, which XML does not allow"},
      // The declaration's ASCII, then UTF-16: a byte scan would wait for "?>" in vain.
      {"<?xml version=\"1.0\" encoding=\"UTF-16LE\"" +
           utf16("?><r>" + tag_with_attributes(60000) + "</t></r>", true, false),
       "the document declares the encoding 'UTF-16LE', but its bytes are not in it"},
      {std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), "the document's encoding is not supported (UCS-4 or EBCDIC)"},
      {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>",
       "the encoding the document declares is not supported"},
  };
  for (const auto& [document, text] : cases) EXPECT_EQ(outcome(document), text);
}

}  // namespace
}  // namespace mendavor::xml
