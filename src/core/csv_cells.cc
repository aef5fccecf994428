// CSV cells quoted per RFC 4180, formula-like texts neutralised, NUL bytes left out.
#include "core/csv_cells.h"

#include <string>

namespace mendavor {
namespace {

bool is_formula_start(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@';
}

// Spreadsheets skip white space before a formula's sign, so "\t=..." runs as well as "=...".
bool is_skipped_before_formula(char c) {
  return c == '\t' || c == '\r' || c == '\n' || c == ' ';
}

// A NUL byte ends a text in many readers and hides what follows: never written.
std::string_view without_nul(std::string_view text, std::string& storage) {
  if (text.find('\0') == std::string_view::npos) return text;
  storage.reserve(text.size());
  for (char c : text) {
    if (c != '\0') storage.push_back(c);
  }
  return storage;
}

}  // namespace

bool looks_like_formula(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_skipped_before_formula(text[first])) ++first;
  return first < text.size() && is_formula_start(text[first]);
}

void append_quoted_csv_cell(std::string& out, std::string_view text) {
  std::string kept;
  text = without_nul(text, kept);
  out.push_back('"');
  if (looks_like_formula(text)) out.push_back('\'');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_csv_cell(std::string& out, std::string_view text, char separator) {
  std::string kept;
  text = without_nul(text, kept);
  const char special[] = {separator, '"', '\n', '\r'};
  if (text.find_first_of(std::string_view(special, sizeof special)) != std::string_view::npos) {
    append_quoted_csv_cell(out, text);
    return;
  }
  if (looks_like_formula(text)) out.push_back('\'');
  out.append(text);
}

}  // namespace mendavor
