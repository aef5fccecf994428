// CSV cells quoted per RFC 4180, formula-like texts neutralised.
#include "core/csv_cells.h"

namespace mendavor {

bool looks_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

void append_quoted_csv_cell(std::string& out, std::string_view text) {
  out.push_back('"');
  if (looks_like_formula(text)) out.push_back('\'');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_csv_cell(std::string& out, std::string_view text, char separator) {
  const char special[] = {separator, '"', '\n', '\r'};
  if (text.find_first_of(std::string_view(special, sizeof special)) != std::string_view::npos) {
    append_quoted_csv_cell(out, text);
    return;
  }
  if (looks_like_formula(text)) out.push_back('\'');
  out.append(text);
}

}  // namespace mendavor
