// XML's white space (space, tab, CR and LF; no other character counts) and the trim by it, for
// every reader of XML text.
#pragma once

#include <string_view>

namespace mendavor::xml {

constexpr bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `text` without XML white space at both ends (a view into `text`).
constexpr std::string_view trim_xml_space(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace mendavor::xml
