// The supporting parts of a workbook: relationships, styles and shared strings. Internal to the
// xlsx room.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xlsx/xml_reader.h"
#include "xlsx/zip_archive.h"

namespace mendavor::xlsx::detail {

struct Relationship {
  std::string id;
  std::string type;    // a URI; compare with has_type()
  std::string target;  // as written: relative to the source part's folder, or absolute with "/"
  bool external = false;

  // Whether the type URI ends in "/" + kind ("worksheet", "styles", ...), which holds for the
  // transitional and the strict spelling alike.
  bool has_type(std::string_view kind) const;
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for "" (the package).
std::string relationships_part_of(std::string_view part);

// The part name a relationship target points to from `source_part`, without a leading "/";
// nullopt when the target climbs out of the package or is empty.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);

// The relationships of `source_part` ("" for the package); none when its relationships part does
// not exist.
Result<std::vector<Relationship>> read_relationships(ZipArchive& archive, std::string_view source_part);

// Per entry of the styles' cellXfs (the index a cell's "s" attribute names): whether its number
// format shows a date or time.
Result<std::vector<bool>> read_date_styles(ZipArchive& archive, std::string_view part);

// The shared strings in order, rich text runs joined and phonetic runs left out.
Result<std::vector<std::string>> read_shared_strings(ZipArchive& archive, std::string_view part);

// REQUIRES: `xml` on the start of a string item (<si> or <is>). Its text, rich text runs joined,
// phonetic runs (<rPh>) left out, _xHHHH_ escapes decoded. Leaves the reader on the item's end.
Result<std::string> read_string_item(XmlReader& xml);

// Decodes the _xHHHH_ escapes by which spreadsheet strings carry characters XML cannot (control
// characters such as carriage return): "a_x000D_b" is "a\rb", "_x005F_x0041_" is "_x0041_".
std::string decode_escapes(std::string_view text);

}  // namespace mendavor::xlsx::detail
