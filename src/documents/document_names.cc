// The name rules of documents, by ICU's Unicode properties: the only file of the module that
// includes ICU.
#include "documents/document_names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace mendavor::documents {
namespace {

constexpr std::size_t kDownloadNameLength = 120;  // characters

// Alphabetic, or of the general categories Nd, Nl or No.
bool is_letter_or_digit(UChar32 c) {
  if (c < 0) return false;
  if (u_isUAlphabetic(c)) return true;
  auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_control(UChar32 c) {
  return (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

// Calls `visit(c, bytes)` for each character of `text`: the code point (negative for an
// ill-formed sequence) and its bytes. Stops when `visit` returns false.
template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (!visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)))) return;
  }
}

}  // namespace

std::string storage_name(std::string_view name, std::size_t max_bytes) {
  std::string out;
  for_each_character(name, [&](UChar32 c, std::string_view bytes) {
    bool keep = is_letter_or_digit(c) || c == '-' || c == '.' || c == '_';
    std::string_view piece = keep ? bytes : std::string_view("_");
    if (out.size() + piece.size() > max_bytes) return false;
    out += piece;
    return true;
  });
  return out;
}

std::string download_name(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  std::size_t cut = std::string::npos;  // the byte length of the first 120 characters
  bool only_spaces = true;
  for_each_character(name, [&](UChar32 c, std::string_view bytes) {
    if (is_control(c)) return true;
    bool keep = is_letter_or_digit(c) || c == ' ' || c == '-' || c == '.' || c == '_';
    out += keep ? bytes : std::string_view("_");
    only_spaces = only_spaces && c == ' ';
    if (++characters == kDownloadNameLength) cut = out.size();
    return true;
  });
  if (only_spaces) return "document";
  if (cut != std::string::npos) out.resize(cut);
  return out;
}

bool is_usable_folder_name(std::string_view company_id) {
  if (company_id.empty() || company_id == "." || company_id == "..") return false;
  return company_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace mendavor::documents
