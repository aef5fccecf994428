// The names made from a document's file name: the storage name, the download name and the
// company folder test.
#include <gtest/gtest.h>

#include "documents/document_names.h"

namespace mendavor::documents {
namespace {

using namespace std::string_literals;

TEST(DocumentNames, TheStorageNameKeepsLettersDigitsAndThreeMarks) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {"Bon 12/03 (kopie).pdf", "Bon_12_03__kopie_.pdf"},
      {"a/b\\c\0d\te"s, "a_b_c_d_e"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"Café Ærø №５ ½.jpg", "Café_Ærø__５_½.jpg"},  // "№" is a symbol; the full-width 5 and ½ are digits
      {"", ""},
      {"\xFF\xFEx.pdf"s, "__x.pdf"},  // each ill-formed byte is one character
  };
  for (const Case& c : cases) EXPECT_EQ(storage_name(c.name, 255), c.stored) << c.name;

  // Cut at a character boundary: "é" takes two bytes.
  EXPECT_EQ(storage_name("aéé", 4), "aé");
  EXPECT_EQ(storage_name("aéé", 5), "aéé");
}

TEST(DocumentNames, TheDownloadNameIsSafeInAQuotedHeaderValueAndNeverEmpty) {
  struct Case {
    std::string name;
    std::string sent;
  };
  const Case cases[] = {
      {"Bon 12/03 (kopie).pdf", "Bon 12_03 _kopie_.pdf"},
      {"a.jpg", "a.jpg"},
      {"\t", "document"},
      {"   ", "document"},
      {"", "document"},
      {"x\"; filename=evil.html", "x__ filename_evil.html"},
      {"a\r\nSet-Cookie: x\x7F\xC2\x85.pdf"s, "aSet-Cookie_ x.pdf"},  // C0, DEL and C1 controls go
      {"Café\u3000ü.pdf", "Café_ü.pdf"},
      {" a ", " a "},  // not trimmed once something is left
  };
  for (const Case& c : cases) EXPECT_EQ(download_name(c.name), c.sent) << c.name;

  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "é";
  std::string first_120;
  for (int i = 0; i < 120; ++i) first_120 += "é";
  EXPECT_EQ(download_name(long_name), first_120);
  // 120 spaces and then a letter: something is left, so the spaces are sent.
  EXPECT_EQ(download_name(std::string(120, ' ') + "x"), std::string(120, ' '));
}

TEST(DocumentNames, ACompanyFolderIsOneSafeName) {
  const std::pair<std::string, bool> cases[] = {
      {"acme", true}, {"default", true}, {"a.b", true},  {"...", true},   {"", false},
      {".", false},   {"..", false},     {"a/b", false}, {"a\\b", false}, {"a\0b"s, false},
  };
  for (const auto& [company, usable] : cases) EXPECT_EQ(is_usable_folder_name(company), usable) << company;
}

}  // namespace
}  // namespace mendavor::documents
