// Telling date formats from number formats.
#include "xlsx/number_format.h"

namespace mendavor::xlsx::detail {

bool is_builtin_date_format(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
  // Only the first section decides: "yyyy-mm-dd;@" is a date, and the later sections of a
  // number format (negative, zero, text) never hold date tokens alone.
  bool date_token = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case ';': return date_token;
      case '"': {  // literal text
        std::size_t end = code.find('"', i + 1);
        if (end == std::string_view::npos) return date_token;
        i = end;
        break;
      }
      case '\\':  // an escaped character
      case '_':   // a space as wide as the next character
      case '*':   // fill with the next character
        ++i;
        break;
      case '[': {
        std::size_t end = code.find(']', i + 1);
        if (end == std::string_view::npos) return date_token;
        std::string_view inside = code.substr(i + 1, end - i - 1);
        // [h], [mm], [ss]: elapsed time, shown as a duration rather than a moment.
        if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return false;
        i = end;
        break;
      }
      default:
        switch (c) {
          case 'd':
          case 'D':
          case 'm':
          case 'M':
          case 'y':
          case 'Y':
          case 'h':
          case 'H':
          case 's':
          case 'S': date_token = true; break;
          default: break;
        }
    }
  }
  return date_token;
}

}  // namespace mendavor::xlsx::detail
