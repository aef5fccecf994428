// Strict standard base64.
#include "crypto/base64.h"

#include <array>

#include <fmt/format.h>

namespace mendavor::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text.push_back(kAlphabet[(n >> 18) & 63]);
    text.push_back(kAlphabet[(n >> 12) & 63]);
    text.push_back(kAlphabet[(n >> 6) & 63]);
    text.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    text.push_back(kAlphabet[(n >> 18) & 63]);
    text.push_back(kAlphabet[(n >> 12) & 63]);
    text.append("==");
  } else if (rest == 2) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    text.push_back(kAlphabet[(n >> 18) & 63]);
    text.push_back(kAlphabet[(n >> 12) & 63]);
    text.push_back(kAlphabet[(n >> 6) & 63]);
    text.push_back('=');
  }
  return text;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail(DomainError::validation(fmt::format("invalid length {}", text.size())));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  const std::size_t data_end = text.size() - padding;
  for (std::size_t block = 0; block < text.size(); block += 4) {
    std::uint32_t n = 0;
    int digits = 0;
    for (std::size_t j = block; j < block + 4; ++j) {
      if (j >= data_end) break;  // the padding of the last block
      auto c = static_cast<unsigned char>(text[j]);
      std::int8_t v = kDecode[c];
      if (v < 0) {
        if (c == '=') return fail(DomainError::validation("invalid padding"));
        return fail(DomainError::validation(fmt::format("invalid byte 0x{:02x} at offset {}", c, j)));
      }
      n = (n << 6) | static_cast<std::uint32_t>(v);
      ++digits;
    }
    if (digits == 4) {
      bytes.push_back(static_cast<std::uint8_t>(n >> 16));
      bytes.push_back(static_cast<std::uint8_t>(n >> 8));
      bytes.push_back(static_cast<std::uint8_t>(n));
    } else if (digits == 3) {
      // Two bytes in 18 bits: the two lowest bits must be zero in the canonical form.
      if (n & 0x3) return fail(DomainError::validation("invalid padding"));
      bytes.push_back(static_cast<std::uint8_t>(n >> 10));
      bytes.push_back(static_cast<std::uint8_t>(n >> 2));
    } else if (digits == 2) {
      if (n & 0xF) return fail(DomainError::validation("invalid padding"));
      bytes.push_back(static_cast<std::uint8_t>(n >> 4));
    } else {
      return fail(DomainError::validation("invalid padding"));
    }
  }
  return bytes;
}

}  // namespace mendavor::crypto
