// The Content-Disposition of a file shown inline.
#include "http/content_disposition.h"

#include <fmt/format.h>

namespace mendavor::http {
namespace {

// Builds both forms of the name in one pass, byte by byte, and adds the encoded one only when
// something was replaced.
bool is_plain_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::string inline_disposition(std::string_view file_name) {
  std::string plain;
  std::string encoded;
  for (char c : file_name) {
    if (is_plain_name_byte(c)) {
      plain.push_back(c);
      encoded.push_back(c);
    } else {
      plain.push_back('_');
      // Through unsigned char, a byte above 0x7F formats as two hex digits: "é" becomes %C3%A9
      // here and "__" in `plain`.
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  if (plain == file_name) return fmt::format("inline; filename=\"{}\"", plain);
  return fmt::format("inline; filename=\"{}\"; filename*=UTF-8''{}", plain, encoded);
}

}  // namespace mendavor::http
