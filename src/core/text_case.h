// Case mapping. By the full Unicode rules: lower-casing for matching words in descriptions, names
// and patterns, upper-casing for codes typed by users (country codes and VAT numbers of the ICP
// listing). ASCII only: for protocol tokens and keywords that are ASCII by definition.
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

// `c` with A to Z lowered; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `c` with a to z raised; every other byte unchanged.
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with A to Z lowered; every other byte (UTF-8 sequences included) unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace mendavor
