// The signature table of the document formats.
#include "documents/document_format.h"

namespace mendavor::documents {
namespace {

// `magic` at byte `offset`; a format matches when all of its marks do.
struct Mark {
  std::size_t offset;
  std::string_view magic;
};

struct Format {
  std::string_view media_type;
  Mark first;
  // Needed when a signature has a gap: for WebP, bytes 4 to 7 lie between the two marks and are
  // not compared.
  std::optional<Mark> second;
};

using namespace std::string_view_literals;

// The sv suffix keeps each literal's full length. Without it the view would end at the first NUL,
// and "MM\x00\x2A" would shrink from 4 bytes to 2.
const Format kFormats[] = {
    {"application/pdf", {0, "%PDF-"sv}, std::nullopt},
    {"image/jpeg", {0, "\xFF\xD8\xFF"sv}, std::nullopt},
    {"image/png", {0, "\x89PNG\r\n\x1A\n"sv}, std::nullopt},
    {"image/gif", {0, "GIF87a"sv}, std::nullopt},
    {"image/gif", {0, "GIF89a"sv}, std::nullopt},
    {"image/webp", {0, "RIFF"sv}, Mark{8, "WEBP"sv}},
    {"image/tiff", {0, "II\x2A\x00"sv}, std::nullopt},
    {"image/tiff", {0, "MM\x00\x2A"sv}, std::nullopt},
};

constexpr std::size_t kShortestFile = 4;

bool has(std::string_view bytes, const Mark& mark) {
  // The length test must come first, since substr throws when the offset is past the end: 6 bytes
  // against the mark at 8 stop at 6 >= 12.
  return bytes.size() >= mark.offset + mark.magic.size() && bytes.substr(mark.offset, mark.magic.size()) == mark.magic;
}

}  // namespace

std::optional<std::string_view> detect_document_type(std::string_view bytes) {
  if (bytes.size() < kShortestFile) return std::nullopt;
  for (const Format& format : kFormats) {
    if (has(bytes, format.first) && (!format.second || has(bytes, *format.second))) return format.media_type;
  }
  return std::nullopt;
}

}  // namespace mendavor::documents
