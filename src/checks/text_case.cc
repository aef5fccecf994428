// ICU's case mapping: the only file of the room that includes ICU.
#include "checks/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mendavor::checks {

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  // StringPiece takes an explicit length, so the view needs no terminating zero; ICU lengths are
  // 32-bit.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& unicode) {
  std::string text;
  // toUTF8String appends to its argument, hence the empty string.
  unicode.toUTF8String(text);
  return text;
}

}  // namespace

std::string lower_case_unicode(std::string_view text) {
  icu::UnicodeString unicode = from_utf8(text);
  // A fixed locale keeps the result independent of the machine's settings; Turkish rules would map
  // "I" to a dotless i.
  unicode.toLower(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string upper_case_unicode(std::string_view text) {
  icu::UnicodeString unicode = from_utf8(text);
  unicode.toUpper(icu::Locale::getRoot());
  return to_utf8(unicode);
}

}  // namespace mendavor::checks
