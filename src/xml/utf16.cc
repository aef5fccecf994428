#include "xml/utf16.h"

#include <cstdint>

#include "json/utf8.h"

namespace mendavor::xml {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::uint32_t unit_at(std::string_view bytes, std::size_t at, Utf16Layout layout) {
  auto first = static_cast<unsigned char>(bytes[at]);
  auto second = static_cast<unsigned char>(bytes[at + 1]);
  return layout == Utf16Layout::LittleEndian ? (second << 8 | first) : (first << 8 | second);
}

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
  if ((first == 0xFF && second == 0xFE) || (first != 0 && first < 0x80 && second == 0)) {
    return Utf16Layout::LittleEndian;
  }
  if ((first == 0xFE && second == 0xFF) || (first == 0 && second != 0 && second < 0x80)) {
    return Utf16Layout::BigEndian;
  }
  return Utf16Layout::None;
}

std::string utf16_to_utf8(std::string_view bytes, Utf16Layout layout) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  if (bytes.size() >= 2 && unit_at(bytes, 0, layout) == 0xFEFF) at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    std::uint32_t unit = unit_at(bytes, at, layout);
    if (is_high_surrogate(unit) && at + 3 < bytes.size() && is_low_surrogate(unit_at(bytes, at + 2, layout))) {
      json::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(bytes, at + 2, layout) - 0xDC00));
      at += 2;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      json::append_utf8(out, kReplacement);
    } else {
      json::append_utf8(out, unit);
    }
  }
  if (at < bytes.size()) json::append_utf8(out, kReplacement);
  return out;
}

}  // namespace mendavor::xml
