// ICU's case mapping: the only file of the room that includes ICU.
#include "checks/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mendavor::checks {

std::string lower_case_unicode(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

}  // namespace mendavor::checks
