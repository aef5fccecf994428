// Unpadded base64url: the standard base64 coder with the two URL-safe characters and no padding.
#include "crypto/base64url.h"

#include "crypto/base64.h"

namespace mendavor::crypto {

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string base64url_encode(std::string_view bytes) {
  return base64url_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string standard;
  standard.reserve(text.size() + 2);
  for (char c : text) {
    // The standard alphabet's own characters and padding have no place in this form.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  standard.append((4 - standard.size() % 4) % 4, '=');
  // The strict decoder refuses foreign characters and unused bits that are not zero.
  auto bytes = base64_decode(standard);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace mendavor::crypto
