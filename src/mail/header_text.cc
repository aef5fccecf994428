// UTF-8 checks and RFC 2047 encoded words.
#include "mail/header_text.h"

#include "crypto/base64.h"

namespace mendavor::mail {
namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when it is malformed.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;  // overlong
  if (code >= 0xD800 && code <= 0xDFFF) return 0;                                  // surrogate
  if (code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string encode_words(std::string_view text) {
  // 39 bytes become 52 base64 characters: with "=?utf-8?B?" and "?=" a word is at most 64 long,
  // so even the first one fits on a line after "Subject: " within 76 characters (RFC 2047).
  constexpr std::size_t kChunk = 39;
  std::string out;
  std::size_t at = 0;
  do {
    std::size_t end = at;
    while (end < text.size()) {
      std::size_t length = sequence_length(text, end);
      if (length == 0) length = 1;  // callers check validity first; never loop on a bad byte
      if (end + length - at > kChunk) break;
      end += length;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?";
    out += crypto::base64_encode(text.substr(at, end - at));
    out += "?=";
    at = end;
  } while (at < text.size());
  return out;
}

bool is_plain_header_text(std::string_view text) {
  if (text.size() > 900) return false;
  if (text.find("=?") != std::string_view::npos) return false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

}  // namespace mendavor::mail
