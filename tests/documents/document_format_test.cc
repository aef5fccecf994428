// The signature table of the document formats.
#include <gtest/gtest.h>

#include "documents/document_format.h"

namespace mendavor::documents {
namespace {

using namespace std::string_literals;

TEST(DocumentFormat, OnlyTheWholeSignatureOfAFileOfFourBytesOrMoreCounts) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> type;
  };
  const Case cases[] = {
      {"\xFF\xD8\xFF"s, std::nullopt},  // shorter than any file may be
      {"\xFF\xD8\xFF\x00"s, "image/jpeg"},
      {"%PDF"s, std::nullopt},
      {"%PDF-"s, "application/pdf"},
      {"%pdf-1.7"s, std::nullopt},
      {"GIF89"s, std::nullopt},
      {"GIF89a"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"GIF88a"s, std::nullopt},
      {"\x89PNG\r\n\x1A"s, std::nullopt},
      {"\x89PNG\r\n\x1A\n"s, "image/png"},
      {"RIFF\x01\x02\x03\x04WEBP"s, "image/webp"},
      {"RIFF\x01\x02\x03\x04WEB"s, std::nullopt},
      {"RIFF\x01\x02\x03\x04WAVE"s, std::nullopt},
      {"II\x2A\x00"s, "image/tiff"},
      {"MM\x00\x2A"s, "image/tiff"},
      {"MM\x2A\x00"s, std::nullopt},
      {"<html><script>"s, std::nullopt},
      {"\x89PNG\r\n\x1A\n<html><script>alert(1)</script>"s, "image/png"},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_document_type(c.bytes), c.type) << c.bytes;
}

}  // namespace
}  // namespace mendavor::documents
