// The entry names, the summary items and the summary's indented text of the workbench archive.
#include "api/routes/workbench/annual_report_archive.h"

#include "api/error_response.h"
#include "core/log.h"
#include "json/writer.h"

namespace mendavor::api::workbench {

// Supplies the text side of an archive of annual reports: entry names, one outcome record per
// company and the JSON summary built from those records. The three factories decide which optional
// fields are filled, and summary_json writes just the filled ones, so an item's keys follow from
// its status. Nothing is kept between calls.
std::string sanitize_file_name(std::string_view name) {
  constexpr std::string_view kReplaced = "\"*/:<>?\\|";
  std::string out(name);
  for (char& c : out) {
    // One byte replaces one byte, so the length holds: "A/B:C" becomes "A_B_C". Bytes of
    // multi-byte UTF-8 characters are 0x80 or above and never match.
    if (kReplaced.find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

ArchiveItem ArchiveItem::included(std::string company_id, std::string filename, std::int64_t bytes) {
  return {std::move(company_id), "included", std::move(filename), bytes, std::nullopt};
}

// The reason is copied, so the caller's view may end after the call; status stays a view, here of
// a literal that lives as long as the program.
ArchiveItem ArchiveItem::skipped(std::string company_id, std::string_view reason) {
  return {std::move(company_id), "skipped", std::nullopt, std::nullopt, std::string(reason)};
}

ArchiveItem ArchiveItem::failed(std::string company_id, std::string reason) {
  return {std::move(company_id), "failed", std::nullopt, std::nullopt, std::move(reason)};
}

std::string report_failure_reason(const DomainError& error) {
  if (error.is(DomainError::Kind::Storage) || error.is(DomainError::Kind::Internal)) {
    log::at(log::Level::error, "mendavor::api::workbench", "annual report for the archive failed: {}", error.message());
    return std::string(error.is(DomainError::Kind::Storage) ? kStorageErrorText : kInternalErrorText);
  }
  return error.message();
}

namespace {

// Puts the separator ahead of the member, so no trailing comma has to be removed; `first` is true
// just for an object's first key. The caller must append the value next.
void member(std::string& out, std::string_view indent, std::string_view key, bool first) {
  out += first ? "\n" : ",\n";
  out += indent;
  json::append_quoted(out, key);
  out += ": ";
}

}  // namespace

std::string summary_json(std::int32_t fiscal_year, std::string_view generated_at,
                         const std::vector<ArchiveItem>& items) {
  std::string out = "{";
  member(out, "  ", "fiscal_year", true);
  out += std::to_string(fiscal_year);
  member(out, "  ", "generated_at", false);
  json::append_quoted(out, generated_at);
  member(out, "  ", "items", false);
  // An empty list stays on one line as "items": [] instead of opening an indented block.
  if (items.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ArchiveItem& item = items[i];
      out += i == 0 ? "\n    {" : ",\n    {";
      member(out, "      ", "company_id", true);
      json::append_quoted(out, item.company_id);
      member(out, "      ", "status", false);
      json::append_quoted(out, item.status);
      // An empty optional drops its key instead of writing null: a skipped item has company_id,
      // status and reason.
      if (item.filename) {
        member(out, "      ", "filename", false);
        json::append_quoted(out, *item.filename);
      }
      if (item.bytes) {
        member(out, "      ", "bytes", false);
        out += std::to_string(*item.bytes);
      }
      if (item.reason) {
        member(out, "      ", "reason", false);
        json::append_quoted(out, *item.reason);
      }
      out += "\n    }";
    }
    out += "\n  ]";
  }
  out += "\n}";
  return out;
}

}  // namespace mendavor::api::workbench
