// The shared XML pull reader (xml/reader.h) over one part of the workbook, streaming from the ZIP
// archive, with the spreadsheet namespaces and the part's name in its refusals. Internal to the
// xlsx room.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "xlsx/zip_archive.h"
#include "xml/reader.h"

namespace mendavor::xlsx::detail {

// The namespaces whose elements the reader looks at; elements of any other namespace (extension
// lists, markup compatibility) are skipped by callers.
enum class Namespace { Other, SpreadsheetMain, Relationships, PackageRelationships };

class XmlReader : public xml::Reader {
 public:
  // REQUIRES: `stream` outlives the reader.
  static Result<XmlReader> open(PartStream& stream);
  XmlReader(XmlReader&& other) noexcept;
  ~XmlReader();

  Namespace name_space() const;
  using xml::Reader::attribute;
  using xml::Reader::is_start;
  // True for the start of element `local` in `ns`.
  bool is_start(Namespace ns, std::string_view local) const;
  // An attribute in namespace `ns` (any spelling of it); Other: one without a namespace.
  std::optional<std::string> attribute(Namespace ns, const char* name) const;

  const std::string& part_name() const { return part_name_; }

 private:
  class PartInput;
  XmlReader(xml::Reader reader, std::unique_ptr<PartInput> input, std::string part_name);

  std::unique_ptr<PartInput> input_;  // on the heap: the reader keeps its address
  std::string part_name_;
};

}  // namespace mendavor::xlsx::detail
