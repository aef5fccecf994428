// Builds small xlsx files in memory for the reader's tests: the parts Excel writes, each
// replaceable or removable, packed with libzip.
#pragma once

#include <zip.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mendavor::xlsx::testing {

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A prefix that relationships() completes with the last word of a type, such as "worksheet".
inline constexpr const char* kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct ZipEntry {
  std::string name;
  std::string data;
  // Deflated when true, stored as it is when false.
  bool compress = true;
};

// The ZIP archive of `entries`, in order.
inline std::string zip_entries(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // Without initial data this is a buffer in memory that grows as libzip writes to it.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  // The archive owns the buffer once it is open, and zip_close gives up that reference. This extra
  // one keeps the bytes readable afterwards and is released by zip_source_free below.
  zip_source_keep(buffer);
  for (const auto& entry : entries) {
    // The last argument 0 leaves the data with the caller. libzip does not copy it and reads it in
    // zip_close, so `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add " + entry.name);
    // Level 1 is the fastest deflate, which is enough for large runs of one character.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                             entry.compress ? 1 : 0);
  }
  // The entries have just been registered so far; compressing and writing happen here.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_stat_t stat;
  zip_source_open(buffer);
  zip_source_stat(buffer, &stat);
  // The finished size is known once the archive is closed, so the string is sized from it and
  // filled in one read.
  std::string bytes(stat.size, '\0');
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// A workbook of worksheets given as their <sheetData> content. Parts can be replaced (part()) or
// dropped (without()) to make broken files.
class XlsxBuilder {
 public:
  // The position decides the names: the first sheet becomes rId1 and sheet1.xml. Name and data go
  // into the XML unescaped, so a name with & or a quote must be escaped by the caller.
  XlsxBuilder& sheet(std::string name, std::string sheet_data) {
    sheets_.push_back({std::move(name), std::move(sheet_data)});
    return *this;
  }
  // Raw <si> items of the shared strings part.
  XlsxBuilder& shared_strings(std::vector<std::string> items) {
    // Replaces any earlier list. A cell refers to an item by its position, starting at 0.
    shared_strings_ = std::move(items);
    return *this;
  }
  // The numFmts and cellXfs of the styles part: custom formats (id, code) and one number format
  // id per cell style index.
  XlsxBuilder& styles(std::vector<std::pair<int, std::string>> custom_formats, std::vector<int> cell_format_ids) {
    custom_formats_ = std::move(custom_formats);
    cell_format_ids_ = std::move(cell_format_ids);
    return *this;
  }
  XlsxBuilder& date1904() {
    date1904_ = true;
    return *this;
  }
  XlsxBuilder& part(std::string name, std::string data) {
    // Replaces a part that parts() generates or adds a new one; the last call for a name wins.
    overrides_[std::move(name)] = std::move(data);
    return *this;
  }
  XlsxBuilder& without(std::string name) {
    // Removal comes after replacement in parts(), so it wins over part() for the same name
    // whichever was called first. A name that does not exist is ignored.
    removed_.push_back(std::move(name));
    return *this;
  }
  XlsxBuilder& stored() {
    compress_ = false;
    return *this;
  }

  // Built afresh on each call without changing the builder, so a builder can be copied, changed
  // further and built again.
  std::map<std::string, std::string> parts() const {
    std::map<std::string, std::string> parts;
    parts["[Content_Types].xml"] =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
    parts["_rels/.rels"] = relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});

    std::string sheets;
    std::vector<Rel> rels;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      std::string id = "rId" + std::to_string(i + 1);
      sheets +=
          "<sheet name=\"" + sheets_[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
      // The target is relative to xl/, the folder of the workbook part, while the key below is the
      // full name in the archive.
      rels.push_back({id, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml"});
      parts["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = worksheet(sheets_[i].data);
    }
    // These ids have no number, so they cannot clash with the rId1, rId2 and so on of the sheets.
    rels.push_back({"rIdStyles", "styles", "styles.xml"});
    rels.push_back({"rIdStrings", "sharedStrings", "sharedStrings.xml"});
    parts["xl/_rels/workbook.xml.rels"] = relationships(rels);
    parts["xl/workbook.xml"] = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
                               "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" +
                               (date1904_ ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") + "<sheets>" + sheets +
                               "</sheets></workbook>";

    std::string formats;
    for (const auto& [id, code] : custom_formats_) {
      formats += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
    }
    std::string xfs;
    for (int id : cell_format_ids_) xfs += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"0\"/>";
    // The cellStyleXfs list holds a date format of its own. A reader that counted it among the
    // cell styles would shift each index by one and take style 0 for a date.
    parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMainNs + "\"><numFmts>" + formats +
                             "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>" + xfs +
                             "</cellXfs></styleSheet>";

    std::string items;
    for (const auto& item : shared_strings_) items += item;
    parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMainNs + "\">" + items + "</sst>";

    // The order matters: generated parts, then replacements, then removals.
    for (const auto& [name, data] : overrides_) parts[name] = data;
    for (const auto& name : removed_) parts.erase(name);
    return parts;
  }

  std::string build() const {
    std::vector<ZipEntry> entries;
    // The map sorts by name, and '[' comes before '_' and 'x', so [Content_Types].xml is the first
    // entry unless it is removed or a name sorts before it.
    for (auto& [name, data] : parts()) entries.push_back({name, data, compress_});
    return zip_entries(entries);
  }

  struct Rel {
    std::string id;
    std::string type;
    std::string target;
  };
  // Static, so tests can also use it for packages that are no workbook.
  static std::string relationships(const std::vector<Rel>& rels) {
    std::string xml = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& rel : rels) {
      xml +=
          "<Relationship Id=\"" + rel.id + "\" Type=\"" + kRelTypes + rel.type + "\" Target=\"" + rel.target + "\"/>";
    }
    return xml + "</Relationships>";
  }
  // The dimension says A1 whatever the data holds, so a reader that took the used range from it
  // would go wrong on nearly any larger sheet.
  static std::string worksheet(const std::string& sheet_data) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<worksheet xmlns=\"" + kMainNs +
           "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"A1\"/><sheetData>" + sheet_data +
           "</sheetData><mergeCells count=\"0\"/></worksheet>";
  }

 private:
  struct Sheet {
    std::string name;
    std::string data;
  };
  std::vector<Sheet> sheets_;
  std::vector<std::string> shared_strings_;
  std::vector<std::pair<int, std::string>> custom_formats_;
  // One style with number format 0 (General), so that s="0" is valid without a call to styles().
  std::vector<int> cell_format_ids_{0};
  bool date1904_ = false;
  bool compress_ = true;
  std::map<std::string, std::string> overrides_;
  std::vector<std::string> removed_;
};

}  // namespace mendavor::xlsx::testing
