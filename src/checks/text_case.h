// Case mapping by the full Unicode rules: lower-casing for matching words in descriptions,
// upper-casing for codes typed by users (country codes and VAT numbers of the ICP listing).
#pragma once

#include <string>
#include <string_view>

namespace mendavor::checks {

// `text` (UTF-8) lower-cased with the full, context-sensitive Unicode mappings of the root locale
// ("PRIVÉ" -> "privé", a final capital sigma -> "ς"). Ill-formed sequences become U+FFFD.
std::string lower_case_unicode(std::string_view text);

// `text` (UTF-8) upper-cased the same way ("de" -> "DE", "ß" -> "SS"). Ill-formed sequences
// become U+FFFD.
std::string upper_case_unicode(std::string_view text);

}  // namespace mendavor::checks
