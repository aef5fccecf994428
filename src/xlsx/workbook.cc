// Opening a workbook: the package relationships lead to the workbook part, whose relationships
// lead to the worksheets, the styles and the shared strings.
#include "xlsx/workbook.h"

#include <fmt/format.h>

#include "xlsx/parts.h"
#include "xlsx/sheet_reader.h"
#include "xlsx/xml_reader.h"
#include "xlsx/zip_archive.h"

namespace mendavor::xlsx {

using detail::Namespace;
using detail::Relationship;
using detail::XmlReader;

namespace {

DomainError refusal(std::string text) {
  return DomainError::import_error(std::move(text));
}

struct SheetEntry {
  std::string name;
  std::string part;
};

const Relationship* find_by_type(const std::vector<Relationship>& relationships, std::string_view kind) {
  for (const auto& relationship : relationships) {
    if (!relationship.external && relationship.has_type(kind)) return &relationship;
  }
  return nullptr;
}

const Relationship* find_by_id(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const auto& relationship : relationships) {
    if (relationship.id == id) return &relationship;
  }
  return nullptr;
}

// The workbook part named by the package relationships, or where Excel puts it.
Result<std::string> locate_workbook_part(detail::ZipArchive& archive) {
  auto package = TRY(detail::read_relationships(archive, ""));
  std::optional<std::string> part;
  if (const Relationship* main = find_by_type(package, "officeDocument")) {
    part = detail::resolve_target("", main->target);
  } else if (archive.contains("xl/workbook.xml")) {
    part = "xl/workbook.xml";
  }
  if (!part) return fail(refusal("the file is not an xlsx workbook (it has no workbook part)"));
  if (part->ends_with(".bin")) {
    return fail(refusal("binary workbooks (.xlsb) are not supported; save the file as .xlsx"));
  }
  return *part;
}

struct WorkbookPart {
  DateSystem date_system = DateSystem::Windows1900;
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
};

Result<WorkbookPart> read_workbook_part(detail::ZipArchive& archive, const std::string& part) {
  detail::PartStream stream = TRY(archive.open_part(part));
  XmlReader xml = TRY(XmlReader::open(stream));
  WorkbookPart workbook;
  bool root_seen = false;
  while (TRY(xml.next())) {
    if (!xml.is_start()) continue;
    if (!root_seen) {
      // A Word or PowerPoint file has the same package layout; its main part is no workbook.
      if (!xml.is_start(Namespace::SpreadsheetMain, "workbook")) {
        return fail(refusal("the file is not an xlsx workbook (its main part is no workbook)"));
      }
      root_seen = true;
      continue;
    }
    if (xml.is_start(Namespace::SpreadsheetMain, "workbookPr")) {
      std::string flag = xml.attribute("date1904").value_or("0");
      if (flag == "1" || flag == "true") workbook.date_system = DateSystem::Mac1904;
    } else if (xml.is_start(Namespace::SpreadsheetMain, "sheet")) {
      // Every sheet needs a part of its own, so there cannot be more sheets than parts.
      if (workbook.sheets.size() >= archive.limits().max_parts) {
        return fail(
            refusal(fmt::format("the spreadsheet has too many sheets (more than {})", archive.limits().max_parts)));
      }
      workbook.sheets.emplace_back(xml.attribute("name").value_or(""),
                                   xml.attribute(Namespace::Relationships, "id").value_or(""));
    }
  }
  if (!root_seen) return fail(refusal("the file is not an xlsx workbook (its main part is no workbook)"));
  return workbook;
}

}  // namespace

struct Workbook::Impl {
  std::unique_ptr<detail::ZipArchive> archive;
  DateSystem date_system = DateSystem::Windows1900;
  std::vector<SheetEntry> sheets;
  std::vector<std::string> sheet_names;
  std::vector<std::string> shared_strings;
  std::vector<bool> date_styles;
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Result<Workbook> Workbook::open(std::string_view bytes, const Limits& limits) {
  auto impl = std::make_unique<Impl>();
  impl->archive = TRY(detail::ZipArchive::open(bytes, limits));
  detail::ZipArchive& archive = *impl->archive;

  std::string workbook_part = TRY(locate_workbook_part(archive));
  if (!archive.contains(workbook_part)) {
    return fail(
        refusal(fmt::format("the file is not an xlsx workbook (its workbook part '{}' is missing)", workbook_part)));
  }
  WorkbookPart workbook = TRY(read_workbook_part(archive, workbook_part));
  impl->date_system = workbook.date_system;
  auto relationships = TRY(detail::read_relationships(archive, workbook_part));

  for (auto& [name, id] : workbook.sheets) {
    const Relationship* relationship = find_by_id(relationships, id);
    if (relationship == nullptr) {
      return fail(refusal(fmt::format("the spreadsheet is damaged: sheet '{}' has no part", name)));
    }
    // Chart sheets, dialog sheets and macro sheets hold no cells.
    if (relationship->external || !relationship->has_type("worksheet")) continue;
    auto part = detail::resolve_target(workbook_part, relationship->target);
    if (!part) return fail(refusal(fmt::format("the spreadsheet is damaged: sheet '{}' has no part", name)));
    impl->sheet_names.push_back(name);
    impl->sheets.push_back(SheetEntry{std::move(name), std::move(*part)});
  }

  if (const Relationship* styles = find_by_type(relationships, "styles")) {
    if (auto part = detail::resolve_target(workbook_part, styles->target)) {
      impl->date_styles = TRY(detail::read_date_styles(archive, *part));
    }
  }
  if (const Relationship* strings = find_by_type(relationships, "sharedStrings")) {
    if (auto part = detail::resolve_target(workbook_part, strings->target)) {
      impl->shared_strings = TRY(detail::read_shared_strings(archive, *part));
    }
  }
  return Workbook(std::move(impl));
}

const std::vector<std::string>& Workbook::sheet_names() const {
  return impl_->sheet_names;
}

DateSystem Workbook::date_system() const {
  return impl_->date_system;
}

Result<Grid> Workbook::read_sheet(std::size_t index) {
  if (index >= impl_->sheets.size()) {
    return fail(
        refusal(fmt::format("the workbook has no worksheet number {} (it has {})", index + 1, impl_->sheets.size())));
  }
  const SheetEntry& sheet = impl_->sheets[index];
  if (!impl_->archive->contains(sheet.part)) {
    return fail(refusal(fmt::format("the spreadsheet is damaged: the part of sheet '{}' is missing", sheet.name)));
  }
  detail::SheetContext context{sheet.name, impl_->shared_strings, impl_->date_styles, impl_->date_system};
  return detail::read_worksheet(*impl_->archive, sheet.part, context);
}

Result<Grid> Workbook::read_sheet(std::string_view name) {
  for (std::size_t i = 0; i < impl_->sheets.size(); ++i) {
    if (impl_->sheets[i].name == name) return read_sheet(i);
  }
  return fail(refusal(fmt::format("the workbook has no worksheet named '{}'", name)));
}

}  // namespace mendavor::xlsx
