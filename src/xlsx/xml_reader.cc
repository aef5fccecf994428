// The hardened pull reader over a workbook part (libxml2).
#include "xlsx/xml_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <fmt/format.h>

#include <mutex>

namespace mendavor::xlsx::detail {
namespace {

// Both the transitional and the strict spelling of each namespace are accepted.
constexpr std::string_view kSpreadsheetMain[] = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
};
constexpr std::string_view kRelationships[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
};
constexpr std::string_view kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// No entity substitution (XML_PARSE_NOENT), no DTD loading or validation, no network; errors are
// collected through the reader's handler instead of being printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string_view view(const xmlChar* text) {
  return text == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text));
}

std::optional<std::string> take(xmlChar* text) {
  if (text == nullptr) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return copy;
}

int close_part(void*) {
  return 0;
}  // the PartStream is closed by its owner

void ensure_parser_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

int XmlReader::read_source(void* context, char* buffer, int size) {
  auto* source = static_cast<Source*>(context);
  if (size <= 0) return 0;
  auto got = source->stream->read(buffer, static_cast<std::size_t>(size));
  if (!got) return -1;
  if (source->in_prolog && *got > 0) {
    // A document type is refused before libxml2 sees it: the reader parses ahead of the node it
    // reports, so entity declarations would otherwise be at work before the DOCTYPE node shows.
    constexpr std::string_view kDoctype = "<!DOCTYPE";
    std::string window = source->tail + std::string(buffer, *got);
    std::size_t scanned = window.size();
    for (std::size_t i = 0; i + 1 < window.size(); ++i) {
      if (window[i] == '<' && window[i + 1] != '?' && window[i + 1] != '!') {
        scanned = i;  // the root element begins: the prolog is over
        source->in_prolog = false;
        break;
      }
    }
    if (window.substr(0, scanned).find(kDoctype) != std::string::npos) {
      source->doctype = true;
      return -1;
    }
    source->tail = window.substr(window.size() - std::min(window.size(), kDoctype.size() - 1));
  }
  return static_cast<int>(*got);
}

XmlReader::XmlReader(std::unique_ptr<Source> source)
    : source_(std::move(source)), part_name_(source_->stream->name()) {}

XmlReader::XmlReader(XmlReader&& other) noexcept
    : reader_(std::exchange(other.reader_, nullptr)),
      source_(std::move(other.source_)),
      part_name_(std::move(other.part_name_)) {}

XmlReader::~XmlReader() {
  if (reader_ != nullptr) xmlFreeTextReader(reader_);
}

Result<XmlReader> XmlReader::open(PartStream& stream) {
  ensure_parser_initialised();
  auto source = std::make_unique<Source>();
  source->stream = &stream;
  XmlReader result(std::move(source));
  // libxml2 reads the first bytes while creating the reader, so a refusal can already show here.
  result.reader_ = xmlReaderForIO(read_source, close_part, result.source_.get(), nullptr, nullptr, kParseOptions);
  if (result.reader_ == nullptr) return fail(result.failure());
  xmlTextReaderSetStructuredErrorHandler(
      result.reader_,
      [](void* user, xmlErrorPtr error) {
        auto* source = static_cast<Source*>(user);
        if (source->error_seen || error == nullptr || error->level < XML_ERR_ERROR) return;
        source->error_seen = true;
        source->error_line = error->line;
      },
      result.source_.get());
  return result;
}

DomainError XmlReader::failure() const {
  if (source_->doctype) {
    return DomainError::import_error(
        fmt::format("the spreadsheet part '{}' declares a document type, which is not allowed", part_name_));
  }
  if (source_->stream->error()) return *source_->stream->error();
  if (source_->error_seen && source_->error_line > 0) {
    return DomainError::import_error(
        fmt::format("the spreadsheet part '{}' is not well-formed XML (line {})", part_name_, source_->error_line));
  }
  return DomainError::import_error(fmt::format("the spreadsheet part '{}' is not well-formed XML", part_name_));
}

Result<bool> XmlReader::next() {
  int status = xmlTextReaderRead(reader_);
  if (status < 0 || (status == 0 && (source_->stream->error() || source_->doctype))) return fail(failure());
  if (status == 0) return false;
  if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE) {
    return fail(DomainError::import_error(
        fmt::format("the spreadsheet part '{}' declares a document type, which is not allowed", part_name_)));
  }
  return true;
}

bool XmlReader::is_start() const {
  return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT;
}
bool XmlReader::is_end() const {
  return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT;
}
bool XmlReader::is_empty_element() const {
  return xmlTextReaderIsEmptyElement(reader_) == 1;
}
int XmlReader::depth() const {
  return xmlTextReaderDepth(reader_);
}
std::string_view XmlReader::local_name() const {
  return view(xmlTextReaderConstLocalName(reader_));
}

Namespace XmlReader::name_space() const {
  std::string_view uri = view(xmlTextReaderConstNamespaceUri(reader_));
  for (auto known : kSpreadsheetMain) {
    if (uri == known) return Namespace::SpreadsheetMain;
  }
  for (auto known : kRelationships) {
    if (uri == known) return Namespace::Relationships;
  }
  if (uri == kPackageRelationships) return Namespace::PackageRelationships;
  return Namespace::Other;
}

bool XmlReader::is_start(Namespace ns, std::string_view local) const {
  return is_start() && local_name() == local && name_space() == ns;
}

std::optional<std::string> XmlReader::attribute(const char* name) const {
  return take(xmlTextReaderGetAttributeNs(reader_, reinterpret_cast<const xmlChar*>(name), nullptr));
}

std::optional<std::string> XmlReader::attribute(Namespace ns, const char* name) const {
  auto lookup = [&](std::string_view uri) {
    std::string z(uri);
    return take(xmlTextReaderGetAttributeNs(reader_, reinterpret_cast<const xmlChar*>(name),
                                            reinterpret_cast<const xmlChar*>(z.c_str())));
  };
  switch (ns) {
    case Namespace::SpreadsheetMain:
      for (auto uri : kSpreadsheetMain) {
        if (auto value = lookup(uri)) return value;
      }
      return std::nullopt;
    case Namespace::Relationships:
      for (auto uri : kRelationships) {
        if (auto value = lookup(uri)) return value;
      }
      return std::nullopt;
    case Namespace::PackageRelationships: return lookup(kPackageRelationships);
    case Namespace::Other: return attribute(name);
  }
  return std::nullopt;
}

Result<std::string> XmlReader::element_text() {
  std::string text;
  if (is_empty_element()) return text;
  int start_depth = depth();
  while (TRY(next())) {
    int type = xmlTextReaderNodeType(reader_);
    if (type == XML_READER_TYPE_END_ELEMENT && depth() == start_depth) return text;
    if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      text += view(xmlTextReaderConstValue(reader_));
    }
  }
  return fail(failure());  // the part ended inside the element
}

Result<void> XmlReader::skip_element() {
  if (is_empty_element()) return {};
  int start_depth = depth();
  while (TRY(next())) {
    if (is_end() && depth() == start_depth) return {};
  }
  return fail(failure());
}

}  // namespace mendavor::xlsx::detail
