// UTF-8 to the PDF single-byte encodings.
#include "pdf/text_encoding.h"

#include <cstdint>
#include <optional>

namespace mendavor::pdf {
namespace {

struct Mapping {
  char32_t code_point;
  unsigned char byte;
};

// Windows-1252 0x80..0x9F; the rest of 0xA0..0xFF is Latin-1 as in Unicode.
constexpr Mapping kWinAnsiHigh[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

// PDFDocEncoding 0x18..0x1F and 0x80..0xA0; 0xA1..0xFF is Latin-1 except the undefined 0xAD.
constexpr Mapping kPdfDocSpecial[] = {
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D}, {0x02DA, 0x1E},
    {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85},
    {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C},
    {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93},
    {0xFB02, 0x94}, {0x0141, 0x95}, {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
    {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
};

constexpr char kReplacement = '?';

// Decodes one UTF-8 sequence at `at`, advancing it; nullopt for an invalid sequence (advancing one
// byte), so every bad byte becomes one replacement.
std::optional<char32_t> decode(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++at;
    return std::nullopt;
  }
  if (at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return cp;
}

// Calls `take` with each character of `utf8` in order: its code point, or nullopt for each byte of
// an invalid sequence.
template <class Take>
void for_each_character(std::string_view utf8, Take take) {
  std::size_t at = 0;
  while (at < utf8.size()) take(decode(utf8, at));
}

bool is_line_break_or_tab(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\r';
}

// The common frame of both single-byte encodings: `high` maps what is neither ASCII nor shared
// Latin-1.
template <class HighMap>
std::string encode(std::string_view utf8, HighMap high) {
  std::string out;
  out.reserve(utf8.size());
  for_each_character(utf8, [&](std::optional<char32_t> cp) {
    if (!cp) {
      out += kReplacement;
    } else if (is_line_break_or_tab(*cp)) {
      out += ' ';
    } else if (*cp >= 0x20 && *cp < 0x7F) {
      out += static_cast<char>(*cp);
    } else if (auto mapped = high(*cp)) {
      out += static_cast<char>(*mapped);
    } else {
      out += kReplacement;
    }
  });
  return out;
}

// Appends a character of the Basic Multilingual Plane (at most U+FFFF) as UTF-8.
void append_bmp_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

template <std::size_t N>
std::optional<unsigned char> lookup(const Mapping (&table)[N], char32_t cp) {
  for (const auto& mapping : table) {
    if (mapping.code_point == cp) return mapping.byte;
  }
  return std::nullopt;
}

std::optional<unsigned char> pdf_doc_high(char32_t cp) {
  if (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD) return static_cast<unsigned char>(cp);
  if (cp == 0xA0) return ' ';  // 0xA0 is the euro sign here; a no-break space reads as a space
  return lookup(kPdfDocSpecial, cp);
}

}  // namespace

std::string to_win_ansi(std::string_view utf8) {
  return encode(utf8, [](char32_t cp) -> std::optional<unsigned char> {
    if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
    return lookup(kWinAnsiHigh, cp);
  });
}

std::string to_pdf_doc_encoding(std::string_view utf8) {
  return encode(utf8, pdf_doc_high);
}

bool pdf_doc_encoding_holds(std::string_view utf8) {
  bool holds = true;
  for_each_character(utf8, [&](std::optional<char32_t> cp) {
    const bool has_code = cp && ((*cp >= 0x20 && *cp < 0x7F) || is_line_break_or_tab(*cp) || pdf_doc_high(*cp));
    holds = holds && has_code;
  });
  return holds;
}

std::string to_printable_utf8(std::string_view utf8) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  std::string out;
  out.reserve(utf8.size());
  for_each_character(utf8, [&](std::optional<char32_t> cp) {
    if (!cp || *cp > 0xFFFF) {
      append_bmp_utf8(out, kReplacementCharacter);
    } else if (is_line_break_or_tab(*cp)) {
      out += ' ';
    } else {
      append_bmp_utf8(out, is_control(*cp) ? kReplacementCharacter : *cp);
    }
  });
  return out;
}

std::string_view cut_at_character(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back up over continuation bytes so the cut falls before the character they belong to.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace mendavor::pdf
