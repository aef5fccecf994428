// Lower-casing by the full Unicode rules, for matching words in descriptions.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::checks {

// `text` (UTF-8) lower-cased with the full, context-sensitive Unicode mappings of the root locale
// ("PRIVÉ" -> "privé", a final capital sigma -> "ς"). Ill-formed sequences become U+FFFD.
std::string lower_case_unicode(std::string_view text);

}  // namespace mendavor::checks
