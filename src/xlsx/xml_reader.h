// A pull reader over one XML part of the workbook (libxml2's xmlTextReader), streaming from the
// ZIP archive. Internal to the xlsx room.
//
// Hardened for untrusted parts: no network, no DTD loading, no entity substitution, and a part
// that declares a document type is refused outright. libxml2's own messages never leave this file;
// refusals name the part and the line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "xlsx/zip_archive.h"

struct _xmlTextReader;

namespace mendavor::xlsx::detail {

// The namespaces whose elements the reader looks at; elements of any other namespace (extension
// lists, markup compatibility) are skipped by callers.
enum class Namespace { Other, SpreadsheetMain, Relationships, PackageRelationships };

class XmlReader {
 public:
  // REQUIRES: `stream` outlives the reader.
  static Result<XmlReader> open(PartStream& stream);
  XmlReader(XmlReader&& other) noexcept;
  XmlReader& operator=(XmlReader&&) = delete;
  XmlReader(const XmlReader&) = delete;
  ~XmlReader();

  // Moves to the next node; false at the end of the part. Fails on XML that is not well-formed,
  // a document type declaration, or a refusal of the stream (caps, damage).
  Result<bool> next();

  bool is_start() const;  // an element's start tag (or an empty element)
  bool is_end() const;    // an element's end tag
  bool is_empty_element() const;
  int depth() const;
  std::string_view local_name() const;
  Namespace name_space() const;
  // True for the start of element `local` in `ns`.
  bool is_start(Namespace ns, std::string_view local) const;

  // An attribute of the current element without a namespace, or in namespace `ns`.
  std::optional<std::string> attribute(const char* name) const;
  std::optional<std::string> attribute(Namespace ns, const char* name) const;

  // REQUIRES: positioned on a start tag. The text of the element's descendants, concatenated;
  // leaves the reader on the element's end (or on the element itself when it is empty).
  Result<std::string> element_text();
  // REQUIRES: positioned on a start tag. Leaves the reader on the element's end.
  Result<void> skip_element();

  const std::string& part_name() const { return part_name_; }

 private:
  // What libxml2's callbacks read from and write to; on the heap so that its address stays fixed.
  struct Source {
    PartStream* stream = nullptr;
    bool in_prolog = true;  // before the root element
    bool doctype = false;   // a document type declaration was seen in the prolog
    std::string tail;       // the prolog's last bytes, for a declaration split over two reads
    int error_line = 0;     // of the first error libxml2 reported
    bool error_seen = false;
  };
  static int read_source(void* context, char* buffer, int size);

  explicit XmlReader(std::unique_ptr<Source> source);
  DomainError failure() const;

  _xmlTextReader* reader_ = nullptr;
  std::unique_ptr<Source> source_;
  std::string part_name_;
};

}  // namespace mendavor::xlsx::detail
