// The XML text escaping shared by the writers (the audit file, the UBL invoice).
#include "xml/escape.h"

#include "json/utf8.h"

namespace mendavor::xml {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Whether the byte needs more than a copy: an entity, a control character or the start of a
// multi-byte sequence that must be checked.
constexpr bool needs_care(unsigned char c) {
  return c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text, Forbidden forbidden) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool replace = forbidden == Forbidden::Replace;
  while (p < end) {
    const char* run = p;
    while (p < end && !needs_care(static_cast<unsigned char>(*p))) ++p;
    out.append(run, p);
    if (p == end) break;
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      std::size_t length = json::utf8_sequence_length(p, end);
      bool non_character = length == 3 && c == 0xEF && static_cast<unsigned char>(p[1]) == 0xBF &&
                           static_cast<unsigned char>(p[2]) >= 0xBE;
      if (length == 0) {
        out += kReplacement;
        ++p;
      } else {
        if (!non_character) {
          out.append(p, length);
        } else if (replace) {
          out += kReplacement;
        }
        p += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': out += static_cast<char>(c); break;
      default:
        if (replace) out += kReplacement;
        break;
    }
    ++p;
  }
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_text(out, text, Forbidden::Drop);
  return out;
}

}  // namespace mendavor::xml
