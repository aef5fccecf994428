// The Unicode classes of unicode_text.h, on ICU's character properties.
#include "ocr_client/unicode_text.h"

#include <unicode/uchar.h>

#include "json/utf8.h"

namespace mendavor::ocr_client {

bool is_white_space(std::uint32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic(std::uint32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(std::uint32_t code_point) {
  const std::int8_t type = u_charType(static_cast<UChar32>(code_point));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // after the last character that is not white space
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_white_space(json::next_code_point(text, pos))) {
      if (!seen) begin = start;
      seen = true;
      end = pos;
    }
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace mendavor::ocr_client
