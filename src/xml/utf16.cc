/*
 * Turns UTF-16 bytes into UTF-8, in pieces cut at any byte. feed joins bytes into 16-bit units and
 * take joins units into code points, so half a unit or half a surrogate pair waits in the decoder
 * for the next piece. finish must follow the last piece, or a waiting half leaves no mark in the
 * output.
 */
#include "xml/utf16.h"

#include <utility>

#include "json/utf8.h"

namespace mendavor::xml {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kByteOrderMark = 0xFEFF;

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

Utf16Layout utf16_layout(std::string_view head) {
  if (head.size() < 2) return Utf16Layout::None;
  auto first = static_cast<unsigned char>(head[0]);
  auto second = static_cast<unsigned char>(head[1]);
  // Without a byte order mark, an ASCII character beside a zero byte decides: 3C 00 is
  // little-endian, 00 3C big-endian.
  if ((first == 0xFF && second == 0xFE) || (first != 0 && first < 0x80 && second == 0)) {
    return Utf16Layout::LittleEndian;
  }
  if ((first == 0xFE && second == 0xFF) || (first == 0 && second != 0 && second < 0x80)) {
    return Utf16Layout::BigEndian;
  }
  return Utf16Layout::None;
}

void Utf16ToUtf8::feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (odd_byte_ < 0) {
      odd_byte_ = byte;
      continue;
    }
    auto first = static_cast<std::uint32_t>(odd_byte_);
    odd_byte_ = -1;
    take(layout_ == Utf16Layout::LittleEndian ? (std::uint32_t{byte} << 8 | first) : (first << 8 | byte), out);
  }
}

void Utf16ToUtf8::take(std::uint32_t unit, std::string& out) {
  const bool first = std::exchange(at_start_, false);
  if (high_ != 0) {
    const std::uint32_t high = std::exchange(high_, 0);
    if (is_low_surrogate(unit)) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      json::append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    // Only the unpaired high surrogate is replaced; the current unit is still handled below.
    json::append_utf8(out, kReplacement);
  }
  if (is_high_surrogate(unit)) {
    high_ = unit;
  } else if (is_low_surrogate(unit)) {
    json::append_utf8(out, kReplacement);
  } else if (!(first && unit == kByteOrderMark)) {
    json::append_utf8(out, unit);
  }
}

void Utf16ToUtf8::finish(std::string& out) {
  // Both halves can be waiting, giving two replacements.
  if (high_ != 0) json::append_utf8(out, kReplacement);
  if (odd_byte_ >= 0) json::append_utf8(out, kReplacement);
  high_ = 0;
  odd_byte_ = -1;
}

std::string utf16_to_utf8(std::string_view bytes, Utf16Layout layout) {
  std::string out;
  out.reserve(bytes.size());
  Utf16ToUtf8 decoder(layout);
  decoder.feed(bytes, out);
  decoder.finish(out);
  return out;
}

}  // namespace mendavor::xml
