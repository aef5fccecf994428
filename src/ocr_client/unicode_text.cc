// The Unicode classes of unicode_text.h, on ICU's character properties.
#include "ocr_client/unicode_text.h"

#include <unicode/uchar.h>

namespace mendavor::ocr_client {

bool is_alphabetic(std::uint32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(std::uint32_t code_point) {
  const std::int8_t type = u_charType(static_cast<UChar32>(code_point));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace mendavor::ocr_client
