// The workbench's archive of annual reports.
#include "workbench/annual_report_archive.h"

#include "annual_report/report_pdf_builder.h"
#include "companies/workbench_store.h"
#include "core/clock.h"
#include "exports/export_archive.h"
#include "json/writer.h"

namespace mendavor::workbench {

// Works byte by byte, which leaves UTF-8 letters whole: the replaced characters are all ASCII, and
// no byte of a multi-byte character is. "A/B: 2024.pdf" becomes "A_B_ 2024.pdf".
std::string sanitize_file_name(std::string_view name) {
  constexpr std::string_view kReplaced = "\"*/:<>?\\|";
  std::string out(name);
  for (char& c : out) {
    if (kReplaced.find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

// The status is a view, so it must point at text that outlives the item; the three factories pass
// string literals.
ArchiveItem ArchiveItem::included(std::string company_id, std::string filename, std::int64_t bytes) {
  return {std::move(company_id), "included", std::move(filename), bytes, std::nullopt};
}

ArchiveItem ArchiveItem::skipped(std::string company_id, std::string_view reason) {
  return {std::move(company_id), "skipped", std::nullopt, std::nullopt, std::string(reason)};
}

ArchiveItem ArchiveItem::failed(std::string company_id, std::string reason) {
  return {std::move(company_id), "failed", std::nullopt, std::nullopt, std::move(reason)};
}

namespace {

// Writes what comes before a value: the comma unless it is the first member, the line break, the
// indentation and the key. The caller appends the value straight after it.
void member(std::string& out, std::string_view indent, std::string_view key, bool first) {
  out += first ? "\n" : ",\n";
  out += indent;
  json::append_quoted(out, key);
  out += ": ";
}

// Fields without a value are left out rather than written as null, so an included item has no
// "reason" and a skipped one no "filename" or "bytes".
void append_item(std::string& out, const ArchiveItem& item, bool first) {
  out += first ? "\n    {" : ",\n    {";
  member(out, "      ", "company_id", true);
  json::append_quoted(out, item.company_id);
  member(out, "      ", "status", false);
  json::append_quoted(out, item.status);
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

// What became of one listed company; its report's entry is added when it could be made.
ArchiveItem add_company_report(storage::Pool& pool, zip::ZipWriter& writer, const std::string& id,
                               const ArchiveRequest& request, const ArchiveCaller& caller) {
  // Asked before the database is touched, and answered with the same reason as a company that does
  // not exist, so the summary does not tell the two apart.
  if (!caller.reaches(id)) return ArchiveItem::skipped(id, "not_found");
  const auto mark = companies::scenario_mark(pool, id);
  // Two layers are tested: the look-up itself failing, and a look-up that found no mark. Both end
  // as "not_found"; only after this may the mark be read through both.
  if (!mark || !*mark) return ArchiveItem::skipped(id, "not_found");
  if (**mark == 1) return ArchiveItem::skipped(id, "scenario");
  // Rendered in full before the ZIP is touched, so a report that fails leaves no entry behind.
  auto pdf = annual_report::render_annual_report_pdf(pool, id, request.fiscal_year, request.post_result_destination,
                                                     request.exclude_result_accounts);
  if (!pdf) return ArchiveItem::failed(id, caller.failure_reason(pdf.error()));
  std::string name = sanitize_file_name(pdf->file_name);
  // Taken before the bytes are moved into the writer; afterwards they could no longer be measured.
  const auto size = static_cast<std::int64_t>(pdf->bytes.size());
  if (auto added = writer.add(name, std::move(pdf->bytes)); !added) {
    // The prefix in the reason tells a failure to open the entry from one at a later stage.
    const bool opening = added.error().stage == zip::EntryFailure::Stage::Open;
    return ArchiveItem::failed(id, (opening ? "zip-entry: " : "zip-write: ") + added.error().message);
  }
  return ArchiveItem::included(id, std::move(name), size);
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
  // An empty list stays "[]" on one line; otherwise each item starts on its own line and the
  // closing bracket gets one too.
  if (items.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < items.size(); ++i) append_item(out, items[i], i == 0);
    out += "\n  ]";
  }
  out += "\n}";
  return out;
}

Result<std::string> annual_report_archive(storage::Pool& pool, const ArchiveRequest& request,
                                          const ArchiveCaller& caller) {
  // Without a writer there is no archive, so this failure ends the call, unlike that of a single
  // report.
  auto writer = TRY(exports::new_zip_writer());
  // Gathered along the way because the summary is the last entry and needs the outcome of every
  // id.
  std::vector<ArchiveItem> items;
  items.reserve(request.company_ids.size());
  // One item per listed id, in the order sent; an id listed twice is handled and reported twice.
  for (const std::string& id : request.company_ids)
    items.push_back(add_company_report(pool, writer, id, request, caller));
  (void)writer.add("_summary.json", summary_json(request.fiscal_year, clock::now_rfc3339(), items));
  return exports::finish_zip(writer);
}

}  // namespace mendavor::workbench
