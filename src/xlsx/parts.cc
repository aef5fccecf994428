// Relationships, styles and shared strings of a workbook.
#include "xlsx/parts.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "xlsx/number_format.h"

namespace mendavor::xlsx::detail {
namespace {

DomainError refusal(std::string text) {
  return DomainError::import_error(std::move(text));
}

std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of an escape "_xHHHH_" at `at`, or -1.
int escape_at(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_main(const XmlReader& xml, std::string_view local) {
  return xml.is_start(Namespace::SpreadsheetMain, local);
}

}  // namespace

bool Relationship::has_type(std::string_view kind) const {
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

std::string relationships_part_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return fmt::format("{}_rels/{}.rels", folder, file);
}

std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
  std::vector<std::string_view> segments;
  std::string_view path = target;
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  } else {
    std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) {
      std::string_view folder = source_part.substr(0, slash);
      std::size_t start = 0;
      while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        if (end > start) segments.push_back(folder.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  if (segments.empty()) return std::nullopt;
  std::string resolved;
  for (auto segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

Result<std::vector<Relationship>> read_relationships(ZipArchive& archive, std::string_view source_part) {
  std::string part = relationships_part_of(source_part);
  std::vector<Relationship> relationships;
  if (!archive.contains(part)) return relationships;
  PartStream stream = TRY(archive.open_part(part));
  XmlReader xml = TRY(XmlReader::open(stream));
  while (TRY(xml.next())) {
    if (!xml.is_start(Namespace::PackageRelationships, "Relationship")) continue;
    Relationship relationship;
    relationship.id = xml.attribute("Id").value_or("");
    relationship.type = xml.attribute("Type").value_or("");
    relationship.target = xml.attribute("Target").value_or("");
    relationship.external = xml.attribute("TargetMode").value_or("") == "External";
    if (relationships.size() >= archive.limits().max_parts) {
      return fail(refusal(
          fmt::format("the spreadsheet has too many relationships (more than {})", archive.limits().max_parts)));
    }
    relationships.push_back(std::move(relationship));
  }
  return relationships;
}

Result<std::vector<bool>> read_date_styles(ZipArchive& archive, std::string_view part) {
  PartStream stream = TRY(archive.open_part(part));
  XmlReader xml = TRY(XmlReader::open(stream));
  std::map<int, bool> custom_is_date;  // numFmtId -> shows a date
  std::vector<int> format_ids;         // per cellXfs entry
  int cell_xfs_depth = -1;
  const std::size_t cap = archive.limits().max_styles;
  auto too_many = [&] { return refusal(fmt::format("the spreadsheet has too many styles (more than {})", cap)); };
  while (TRY(xml.next())) {
    if (cell_xfs_depth >= 0 && xml.is_end() && xml.depth() == cell_xfs_depth) {
      cell_xfs_depth = -1;
      continue;
    }
    if (is_main(xml, "numFmt")) {
      auto id = parse_int(xml.attribute("numFmtId").value_or(""));
      if (custom_is_date.size() >= cap) return fail(too_many());
      if (id) custom_is_date[*id] = is_date_format_code(xml.attribute("formatCode").value_or(""));
    } else if (is_main(xml, "cellXfs")) {
      if (!xml.is_empty_element()) cell_xfs_depth = xml.depth();
    } else if (cell_xfs_depth >= 0 && xml.depth() == cell_xfs_depth + 1 && is_main(xml, "xf")) {
      if (format_ids.size() >= cap) return fail(too_many());
      format_ids.push_back(parse_int(xml.attribute("numFmtId").value_or("0")).value_or(0));
    }
  }
  // Formats are resolved after the whole part is read: numFmts stands before cellXfs in files
  // Excel writes, but nothing in the format requires that order.
  std::vector<bool> is_date(format_ids.size());
  for (std::size_t i = 0; i < format_ids.size(); ++i) {
    auto custom = custom_is_date.find(format_ids[i]);
    is_date[i] = custom != custom_is_date.end() ? custom->second : is_builtin_date_format(format_ids[i]);
  }
  return is_date;
}

Result<std::vector<std::string>> read_shared_strings(ZipArchive& archive, std::string_view part) {
  PartStream stream = TRY(archive.open_part(part));
  XmlReader xml = TRY(XmlReader::open(stream));
  std::vector<std::string> strings;
  const std::size_t cap = archive.limits().max_shared_strings;
  while (TRY(xml.next())) {
    if (!is_main(xml, "si")) continue;
    if (strings.size() >= cap) {
      return fail(refusal(fmt::format("the spreadsheet has too many shared strings (more than {})", cap)));
    }
    strings.push_back(TRY(read_string_item(xml)));
  }
  return strings;
}

Result<std::string> read_string_item(XmlReader& xml) {
  std::string text;
  if (xml.is_empty_element()) return text;
  int item_depth = xml.depth();
  while (TRY(xml.next())) {
    if (xml.is_end() && xml.depth() == item_depth) return decode_escapes(text);
    if (!xml.is_start()) continue;
    if (is_main(xml, "t")) {
      text += TRY(xml.element_text());
    } else if (is_main(xml, "r")) {
      continue;  // a rich text run: its <t> follows
    } else {
      TRY(xml.skip_element());  // run properties, phonetic runs and properties, extensions
    }
  }
  return fail(refusal(fmt::format("the spreadsheet part '{}' is not well-formed XML", xml.part_name())));
}

std::string decode_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    int unit = escape_at(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = escape_at(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace mendavor::xlsx::detail
