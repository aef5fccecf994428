// The workbook part reader: the shared XML reader fed from a ZIP part, with the spreadsheet
// namespaces and refusals that name the part.
#include "xlsx/xml_reader.h"

#include <fmt/format.h>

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

DomainError part_fault(const std::string& part, const xml::Fault& fault) {
  switch (fault.kind) {
    case xml::Fault::Kind::Doctype:
      return DomainError::import_error(
          fmt::format("the spreadsheet part '{}' declares a document type, which is not allowed", part));
    case xml::Fault::Kind::Refused:
      return DomainError::import_error(fmt::format("the spreadsheet part '{}' is refused: {}", part, fault.refusal));
    case xml::Fault::Kind::Input:
      if (fault.input_error) return *fault.input_error;
      break;
    case xml::Fault::Kind::Malformed: break;
  }
  if (fault.line > 0) {
    return DomainError::import_error(
        fmt::format("the spreadsheet part '{}' is not well-formed XML (line {})", part, fault.line));
  }
  return DomainError::import_error(fmt::format("the spreadsheet part '{}' is not well-formed XML", part));
}

}  // namespace

class XmlReader::PartInput final : public xml::Input {
 public:
  explicit PartInput(PartStream& stream) : stream_(&stream) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override { return stream_->read(buffer, size); }

 private:
  PartStream* stream_;
};

XmlReader::XmlReader(xml::Reader reader, std::unique_ptr<PartInput> input, std::string part_name)
    : xml::Reader(std::move(reader)), input_(std::move(input)), part_name_(std::move(part_name)) {}

XmlReader::XmlReader(XmlReader&& other) noexcept = default;
XmlReader::~XmlReader() = default;

Result<XmlReader> XmlReader::open(PartStream& stream) {
  auto input = std::make_unique<PartInput>(stream);
  std::string name = stream.name();
  auto reader = TRY(xml::Reader::open(*input, [name](const xml::Fault& fault) { return part_fault(name, fault); }));
  return XmlReader(std::move(reader), std::move(input), std::move(name));
}

Namespace XmlReader::name_space() const {
  std::string_view uri = namespace_uri();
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

std::optional<std::string> XmlReader::attribute(Namespace ns, const char* name) const {
  switch (ns) {
    case Namespace::SpreadsheetMain:
      for (auto uri : kSpreadsheetMain) {
        if (auto value = attribute(uri, name)) return value;
      }
      return std::nullopt;
    case Namespace::Relationships:
      for (auto uri : kRelationships) {
        if (auto value = attribute(uri, name)) return value;
      }
      return std::nullopt;
    case Namespace::PackageRelationships: return attribute(kPackageRelationships, name);
    case Namespace::Other: return attribute(name);
  }
  return std::nullopt;
}

}  // namespace mendavor::xlsx::detail
