// Strict standard base64.
#include "crypto/base64.h"

#include <array>

#include <fmt/format.h>

namespace mendavor::crypto {
namespace {

// Turns bytes into padded base64 and back, using one alphabet and a lookup table derived from it
// at compile time. Encoding cuts each group of three bytes into four 6-bit digits. Of the two
// decoders, one fails with a Validation error, while the other returns a plain reason text and
// looks for faults in a fixed order. Both refuse foreign bytes, wrong padding and nonzero leftover
// bits, so each byte string has just one accepted text.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks a byte outside the alphabet. That includes '=', so the decoders must handle padding
  // apart from the table.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Four characters for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 4D 61 6E form 0x4D616E, whose 6-bit pieces 19, 22, 5 and 46 give "TWFu".
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text.push_back(kAlphabet[(n >> 18) & 63]);
    text.push_back(kAlphabet[(n >> 12) & 63]);
    text.push_back(kAlphabet[(n >> 6) & 63]);
    text.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // A lone 4D gives the digits 19 and 16, so "TQ==". The low four bits of the second digit are
    // zero, which the decoders insist on.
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
  // At most two trailing '=' count as padding. One further forward stays in the data range and
  // fails the table lookup below, as in "A===".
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
      // The 18 bits hold 16 data bits and two spare ones: "TWE=" gives 19, 22, 4, so n is 79236
      // and the bytes are 4D and 61.
      bytes.push_back(static_cast<std::uint8_t>(n >> 10));
      bytes.push_back(static_cast<std::uint8_t>(n >> 2));
    } else if (digits == 2) {
      // Two digits carry 12 bits, of which the lowest four are spare. "TQ==" passes, while "TR=="
      // leaves a 1 there and is refused.
      if (n & 0xF) return fail(DomainError::validation("invalid padding"));
      bytes.push_back(static_cast<std::uint8_t>(n >> 4));
    } else {
      return fail(DomainError::validation("invalid padding"));
    }
  }
  return bytes;
}

namespace {

// fmt prints an unsigned char as a number, so '=' appears as 61.
std::string invalid_symbol(std::size_t offset, unsigned char byte) {
  return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

}  // namespace

// The faults are looked for in the order a streaming decoder meets them: a stray last byte of a
// text one longer than whole quads first, then the complete quads before the last one, then the
// last (possibly partial) quad with its padding, its length and its unused bits.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode_with_reason(std::string_view text) {
  const std::size_t size = text.size();
  const std::size_t rest = size % 4;
  if (rest == 1) {
    auto last = static_cast<unsigned char>(text.back());
    // '=' is let through here, because the loop over the last quad reports it.
    if (last != '=' && kDecode[last] < 0) return std::unexpected(invalid_symbol(size - 1, last));
  }
  // The last quad is held back even when complete, since only there may padding stand. Size 8
  // gives body 4, size 6 also 4, and size 3 gives 0.
  const std::size_t body = rest == 0 ? (size >= 4 ? size - 4 : 0) : size - rest;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(size / 4 * 3 + 3);
  for (std::size_t block = 0; block < body; block += 4) {
    std::uint32_t n = 0;
    for (std::size_t j = block; j < block + 4; ++j) {
      auto c = static_cast<unsigned char>(text[j]);
      std::int8_t v = kDecode[c];
      if (v < 0) return std::unexpected(invalid_symbol(j, c));
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    bytes.push_back(static_cast<std::uint8_t>(n >> 16));
    bytes.push_back(static_cast<std::uint8_t>(n >> 8));
    bytes.push_back(static_cast<std::uint8_t>(n));
  }

  // The last quad: symbols, then nothing but padding.
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  std::uint32_t morsels[4] = {0, 0, 0, 0};
  unsigned char last_symbol = 0;
  for (std::size_t j = body; j < size; ++j) {
    auto c = static_cast<unsigned char>(text[j]);
    const std::size_t at = j - body;
    if (c == '=') {
      // Padding may only follow two or three symbols.
      if (at < 2) return std::unexpected(invalid_symbol(j, c));
      if (padding == 0) first_padding = j;
      ++padding;
      continue;
    }
    // A symbol after padding is blamed on the first '=': "AA=A" reports symbol 61 at offset 2.
    if (padding > 0) return std::unexpected(invalid_symbol(first_padding, '='));
    std::int8_t v = kDecode[c];
    if (v < 0) return std::unexpected(invalid_symbol(j, c));
    morsels[symbols++] = static_cast<std::uint32_t>(v);
    last_symbol = c;
  }
  // Empty text passes and decodes to no bytes. "AAAAA" leaves one symbol after its full quad and
  // reports length 5.
  if (size > 0 && symbols < 2) return std::unexpected(fmt::format("Invalid input length: {}", body + symbols));
  if ((padding + symbols) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  // Two, three or four symbols carry 1, 2 or 3 whole bytes.
  const std::size_t tail_bytes = symbols * 6 / 8;
  // The symbols are packed from the top bit down. "TQ==" gives 0x4D000000 and the mask 0x00FFFFFF
  // finds nothing left over; "TR==" gives 0x4D100000 and is refused, naming symbol 82 at offset 1.
  const std::uint32_t n = (morsels[0] << 26) | (morsels[1] << 20) | (morsels[2] << 14) | (morsels[3] << 8);
  const std::uint32_t unused = tail_bytes == 0 ? ~0u : (~0u >> (tail_bytes * 8));
  if (symbols > 0 && (n & unused) != 0) {
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + symbols - 1));
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) bytes.push_back(static_cast<std::uint8_t>(n >> (24 - 8 * k)));
  return bytes;
}

}  // namespace mendavor::crypto
