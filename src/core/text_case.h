// Case mapping by the full Unicode rules: lower-casing for matching words in descriptions, names
// and patterns, upper-casing for codes typed by users (country codes and VAT numbers of the ICP
// listing).
#pragma once

#include <string>
#include <string_view>

namespace mendavor {

// `text` (UTF-8) lower-cased with the full, context-sensitive Unicode mappings of the root locale
// ("PRIVÉ" -> "privé", a final capital sigma -> "ς"). Ill-formed sequences become U+FFFD. Pure
// ASCII text takes a short road with the same result. Thread-safe.
std::string lower_case_unicode(std::string_view text);

// `text` (UTF-8) upper-cased the same way ("de" -> "DE", "ß" -> "SS"). Ill-formed sequences
// become U+FFFD. Thread-safe.
std::string upper_case_unicode(std::string_view text);

}  // namespace mendavor
