// Random bytes and UUIDs on OpenSSL's RAND_bytes.
#include "crypto/random.h"

#include <algorithm>
#include <array>
#include <climits>

#include <openssl/err.h>
#include <openssl/rand.h>

namespace mendavor::crypto {
namespace {

// Draws bytes from OpenSSL's generator and shapes them into UUIDs or hexadecimal text. Every draw
// ends in the span form of random_bytes: the vector form sizes a buffer for it, and both UUID
// functions reach it through uuid_v4_bytes. A failed draw is handed up as an error, so no caller
// gets a UUID or vector built from unfilled bytes.
constexpr char kHexDigits[] = "0123456789abcdef";

std::string openssl_reason() {
  // This takes the oldest queued error; the rest are cleared below so that a later failure on this
  // thread does not report a stale reason.
  unsigned long code = ERR_get_error();
  if (code == 0) return "no reason given";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

Result<std::array<std::uint8_t, 16>> uuid_v4_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  TRY(random_bytes(bytes));
  // Only the high half of the byte is fixed: 0xAB becomes 0x4B. In byte 8 the top two bits are
  // fixed, so 0xFF becomes 0xBF and that digit is 8, 9, a or b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return bytes;
}

}  // namespace

Result<void> random_bytes(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int count; large requests go in slices.
  while (!out.empty()) {
    std::size_t slice = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(slice)) != 1) {
      return fail(DomainError::internal("random generator failed", {openssl_reason()}));
    }
    out = out.subspan(slice);
  }
  return {};
}

Result<std::vector<std::uint8_t>> random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  TRY(random_bytes(std::span<std::uint8_t>(bytes)));
  return bytes;
}

Result<std::string> new_uuid_v4() {
  auto bytes = TRY(uuid_v4_bytes());
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHexDigits[bytes[i] >> 4]);
    text.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return text;
}

Result<std::string> new_uuid_v4_simple() {
  auto bytes = TRY(uuid_v4_bytes());
  return to_hex(bytes);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace mendavor::crypto
