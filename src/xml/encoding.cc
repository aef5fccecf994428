// The XML declaration's encoding name, and the single-byte code pages turned into UTF-8.
#include "xml/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text_case.h"
#include "core/validation.h"
#include "json/utf8.h"
#include "xml/utf16.h"
#include "xml/white_space.h"

namespace mendavor::xml {
namespace {

// Finds out which encoding a document is in and turns its bytes into UTF-8. The declaration is
// searched as plain bytes, the name in it is looked up in lower case in a fixed table, and the
// code page found decides how a byte maps to a code point. as_utf8 runs these steps over a whole
// document, looking for UTF-16 in the bytes before it reads any declaration. DocumentDecoder, fed
// in pieces, uses the separate functions and waits for declaration_is_settled before it asks for
// the name.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kDeclarationStart = "<?xml";

// Compared as prefixes of a lower-cased name, so "UTF-16LE" is caught by "utf-16"; an entry with a
// capital letter would never match.
constexpr std::string_view kWideUnicodeFamilies[] = {"utf-16", "utf16", "utf-32", "utf32",         "ucs-2",
                                                     "ucs2",   "ucs-4", "ucs4",   "iso-10646-ucs", "unicode"};

struct Name {
  std::string_view name;
  CodePage page;
};

// The names (and the common aliases) of the encodings read, lower case.
constexpr Name kNames[] = {
    {"utf-8", CodePage::Utf8},         {"utf8", CodePage::Utf8},
    {"us-ascii", CodePage::Utf8},      {"ascii", CodePage::Utf8},
    {"iso-8859-1", CodePage::Latin1},  {"iso8859-1", CodePage::Latin1},
    {"iso_8859-1", CodePage::Latin1},  {"latin1", CodePage::Latin1},
    {"latin-1", CodePage::Latin1},     {"l1", CodePage::Latin1},
    {"iso-8859-15", CodePage::Latin9}, {"iso8859-15", CodePage::Latin9},
    {"iso_8859-15", CodePage::Latin9}, {"latin9", CodePage::Latin9},
    {"latin-9", CodePage::Latin9},     {"windows-1252", CodePage::Windows1252},
    {"cp1252", CodePage::Windows1252}, {"x-cp1252", CodePage::Windows1252},
};

// Windows-1252 from 0x80 to 0x9F; the five codes it leaves out keep their C1 control.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint32_t windows_1252(unsigned char byte) {
  // 0x80 takes entry 0 and gives U+20AC, 0x9F takes entry 31 and gives U+0178; outside that range
  // the byte is its own code point.
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
}

// ISO-8859-15: ISO-8859-1 with eight letters and the euro in place of other signs.
std::uint32_t latin9(unsigned char byte) {
  switch (byte) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return byte;
  }
}

template <class CodePoint>
void append_each(std::string_view bytes, CodePoint code_point, std::string& out) {
  // Room for one byte in eight to grow by one: 800 bytes reserve 900. Text with more high bytes
  // still fits, as the string grows on demand.
  out.reserve(out.size() + bytes.size() + bytes.size() / 8);
  for (char c : bytes) json::append_utf8(out, code_point(static_cast<unsigned char>(c)));
}

std::uint32_t latin1(unsigned char byte) {
  return byte;
}

template <class CodePoint>
std::string decoded(std::string_view bytes, CodePoint code_point) {
  std::string out;
  append_each(bytes, code_point, out);
  return out;
}

std::string unsupported(std::string_view name) {
  return "the encoding '" + std::string(name) +
         "' is not supported; UTF-8, ISO-8859-1, ISO-8859-15 and Windows-1252 are";
}

}  // namespace

// The result is a view into the caller's bytes and lives only as long as they do.
std::optional<std::string_view> declared_encoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (!bytes.starts_with(kDeclarationStart)) return std::nullopt;
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kXmlDeclarationBytes));
  // Keeps the word "encoding" in later markup from being taken for the declaration's. Without a
  // "?>" the find gives npos and the whole head is searched.
  head = head.substr(0, head.find("?>"));
  std::size_t at = head.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 8;
  while (i < head.size() && is_xml_space(head[i])) ++i;
  if (i >= head.size() || head[i] != '=') return std::nullopt;
  ++i;
  while (i < head.size() && is_xml_space(head[i])) ++i;
  if (i >= head.size() || (head[i] != '"' && head[i] != '\'')) return std::nullopt;
  // Only the quote that opened the value closes it. An empty value comes back as an empty name,
  // not as absent, and code_page_named then rejects it.
  std::size_t end = head.find(head[i], i + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return head.substr(i + 1, end - i - 1);
}

bool declaration_is_settled(std::string_view head) {
  if (head.size() >= kXmlDeclarationBytes) return true;
  if (head.starts_with(kUtf8Bom)) head.remove_prefix(kUtf8Bom.size());
  // The test runs from the constant to the head: "<?" may still grow into "<?xml" and has to wait,
  // "<a" cannot. A byte-order mark cut short would count as settled, which is why DocumentDecoder
  // holds at least four bytes before asking.
  const bool may_declare = kDeclarationStart.starts_with(head.substr(0, kDeclarationStart.size()));
  return !may_declare || head.find("?>") != std::string_view::npos;
}

std::optional<CodePage> code_page_named(std::string_view name) {
  const std::string lower = ascii_lower(name);
  auto known = std::ranges::find(kNames, lower, &Name::name);
  if (known == std::end(kNames)) return std::nullopt;
  return known->page;
}

bool names_wide_unicode(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::ranges::any_of(kWideUnicodeFamilies, [&](std::string_view family) { return lower.starts_with(family); });
}

void append_decoded(std::string_view bytes, CodePage page, std::string& out) {
  switch (page) {
    // Not validated here; as_utf8 checks the bytes itself and never reaches this case.
    case CodePage::Utf8: out.append(bytes); return;
    case CodePage::Latin1: append_each(bytes, latin1, out); return;
    case CodePage::Latin9: append_each(bytes, latin9, out); return;
    case CodePage::Windows1252: append_each(bytes, windows_1252, out); return;
  }
}

std::expected<Utf8Document, std::string> as_utf8(std::string_view bytes) {
  Utf8Document document;
  if (Utf16Layout layout = utf16_layout(bytes); layout != Utf16Layout::None) {
    document.converted = utf16_to_utf8(bytes, layout);  // its declaration names UTF-16: the bytes decide
    return document;
  }
  CodePage page = CodePage::Utf8;
  if (auto name = declared_encoding(bytes)) {
    auto known = code_page_named(*name);
    // UTF-16 names end here too: the bytes have already shown no UTF-16 layout.
    if (!known) return std::unexpected(unsupported(*name));
    // A UTF-8 byte-order mark shows UTF-8 whatever code page the declaration names.
    if (!bytes.starts_with(kUtf8Bom)) page = *known;
  }
  if (page == CodePage::Utf8) {
    if (is_valid_utf8(bytes)) return document;
    // Cannot fail in turn, since every byte has a character in this page: a lone 0xE9 becomes
    // U+00E9.
    page = CodePage::Windows1252;
    document.fallback = true;
  }
  document.converted.emplace();
  append_decoded(bytes, page, *document.converted);
  return document;
}

std::string decode_latin1(std::string_view bytes) {
  return decoded(bytes, latin1);
}

std::string decode_windows_1252(std::string_view bytes) {
  return decoded(bytes, windows_1252);
}

}  // namespace mendavor::xml
