// Unpadded upper-case base32.
#include "totp/base32.h"

#include <array>

#include <fmt/format.h>

namespace mendavor::totp {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 32; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base32_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;  // holds at most 12 pending bits
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text.push_back(kAlphabet[(buffer >> bits) & 31]);
    }
    buffer &= (1u << bits) - 1;
  }
  if (bits > 0) text.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return text;
}

Result<std::vector<std::uint8_t>> base32_decode(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (kDecode[c] < 0) return fail(DomainError::validation(fmt::format("invalid byte 0x{:02x} at offset {}", c, i)));
  }
  // A final group of 1, 3 or 6 characters carries fewer bits than one more byte needs and more
  // than its padding may: no byte string encodes to it.
  switch (text.size() % 8) {
    case 1:
    case 3:
    case 6: return fail(DomainError::validation(fmt::format("invalid length {}", text.size())));
    default: break;
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    buffer = (buffer << 5) | static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(c)]);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
      buffer &= (1u << bits) - 1;
    }
  }
  if (buffer != 0) return fail(DomainError::validation("non-zero trailing bits"));
  return bytes;
}

}  // namespace mendavor::totp
