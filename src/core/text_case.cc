// ICU's case mapping: the only file of the room that includes ICU.
#include "core/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mendavor {

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& unicode) {
  std::string text;
  unicode.toUTF8String(text);
  return text;
}

// The root locale's lower case of an ASCII text is the ASCII one: no context rule touches it.
bool is_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string lower_case_unicode(std::string_view text) {
  if (is_ascii(text)) {
    std::string lower(text);
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lower;
  }
  icu::UnicodeString unicode = from_utf8(text);
  unicode.toLower(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string upper_case_unicode(std::string_view text) {
  icu::UnicodeString unicode = from_utf8(text);
  unicode.toUpper(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

}  // namespace mendavor
