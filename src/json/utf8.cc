#include "json/utf8.h"

#include "core/validation.h"

namespace mendavor::json {
namespace {

// Length of the longest prefix of a well-formed sequence at text[pos] (1 for a bad lead byte), and
// whether that prefix is a whole sequence.
std::size_t well_formed_prefix(std::string_view text, std::size_t pos, bool& complete) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  complete = false;
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  while (n < need && pos + n < text.size()) {
    auto b = static_cast<unsigned char>(text[pos + n]);
    unsigned char l = n == 1 ? lo : 0x80;
    unsigned char h = n == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
    ++n;
  }
  complete = n == need;
  return n;
}

}  // namespace

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      out.push_back(text[pos++]);
      continue;
    }
    bool complete = false;
    std::size_t n = well_formed_prefix(text, pos, complete);
    if (complete) {
      out.append(text.substr(pos, n));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += n;
  }
  return out;
}

std::uint32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  bool complete = false;
  std::size_t n = well_formed_prefix(text, pos, complete);
  if (!complete) {
    pos += n;
    return 0xFFFD;
  }
  std::uint32_t cp = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += n;
  return cp;
}

}  // namespace mendavor::json
