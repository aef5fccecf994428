// The shared pieces of the two export archives.
#include "exports/export_archive.h"

#include <variant>

#include "core/clock.h"
#include "documents/document_files.h"
#include "documents/document_upload.h"
#include "storage/pool.h"
#include "storage/row.h"

namespace mendavor::exports {

// Keeps only the text of the given error: whatever its kind was, the result is a Storage error.
// "attachments" and "disk full" give "attachments: disk full".
DomainError prefixed_storage_error(std::string_view prefix, const DomainError& error) {
  return DomainError::storage(fmt::format("{}: {}", prefix, error.text()));
}

namespace {

// Turns the writer's failure into the module's error. The stage picks the prefix: Open gives "zip:
// ", any other stage "zip write: ".
Result<void> entry_added(const std::expected<void, zip::EntryFailure>& added) {
  if (added) return {};
  const char* prefix = added.error().stage == zip::EntryFailure::Stage::Open ? "zip: " : "zip write: ";
  return fail(DomainError::storage(prefix + added.error().message));
}

}  // namespace

Result<void> add_zip_entry(zip::ZipWriter& writer, std::string_view name, std::string bytes) {
  return entry_added(writer.add(name, std::move(bytes)));
}

Result<void> add_zip_file_entry(zip::ZipWriter& writer, std::string_view name, EntryFile file) {
  // libzip reads the file from where it stands: from its first byte, once all is written out.
  if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    // Writes to the file are buffered, so a full disk may show only at the flush. That is why this
    // text equals the one in write_to.
    return fail(DomainError::storage("zip write: the entry's file cannot be written"));
  }
  // release() gives the file up, so EntryFile no longer closes it on return. It has to stay open,
  // since its content is read only when the archive is finished.
  return entry_added(writer.add_file(name, file.release()));
}

Result<EntryFile> new_entry_file() {
  EntryFile file(std::tmpfile());
  if (!file) return fail(DomainError::storage("zip: no temporary file for an entry"));
  return file;
}

Result<void> write_to(std::FILE* file, std::string_view bytes) {
  // A short write counts as a failure. Empty `bytes` succeed, as 0 bytes are asked for and 0
  // written.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return {};
  return fail(DomainError::storage("zip write: the entry's file cannot be written"));
}

Result<zip::ZipWriter> new_zip_writer() {
  auto writer = zip::ZipWriter::create();
  if (!writer) return fail(DomainError::storage("zip: " + writer.error()));
  return std::move(*writer);
}

Result<std::string> finish_zip(zip::ZipWriter& writer) {
  auto bytes = writer.finish();
  if (!bytes) return fail(DomainError::storage("zip finish: " + bytes.error()));
  return std::move(*bytes);
}

Result<void> finish_zip_into(zip::ZipWriter& writer, const ArchiveSink& out) {
  // The writer's callback can answer only yes or no, so the sink's own error is kept here while
  // false tells the writer to stop.
  Result<void> sent;
  auto finished = writer.finish_into([&](std::string_view piece) {
    sent = out(piece);
    return sent.has_value();
  });
  // Must come before the test of `finished`: when the sink refused a piece, the caller should get
  // that error and not a "zip finish" text about the stop it caused.
  if (!sent) return sent;
  if (!finished) return fail(DomainError::storage("zip finish: " + finished.error()));
  return {};
}

Result<void> add_spooled_entry(zip::ZipWriter& writer, std::string_view name, std::string_view bytes) {
  return entry_added(writer.add_spooled(name, bytes));
}

// "../a\b.pdf" becomes ".._a_b.pdf": the dots stay, but without separators the name is a single
// path part.
std::string sanitize_entry_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '/' || c == '\\') c = '_';
  }
  return out;
}

std::string attachment_disposition(std::string_view file_name) {
  std::string out = "attachment; filename=\"";
  for (char c : file_name) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for control
    // characters in the test below 0x20. As unsigned they are 0x80 or more and are kept.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || byte == 0x7f) {
      out.push_back('_');
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string local_minute_now() {
  // "2026-03-01T10:15:02.125+01:00" -> "2026-03-01 10:15"
  const std::string stamp = clock::to_local_rfc3339(clock::now());
  // Cuts by position, so it relies on the stamp's fixed width: characters 0 to 9 are the date, 10
  // is the "T", 11 to 15 are hour and minute.
  return stamp.substr(0, 10) + " " + stamp.substr(11, 5);
}

DocumentReader::DocumentReader(storage::Pool& pool, std::string_view company_id)
    : folder_(documents::company_document_folder(pool, company_id)) {}

// Nothing and an empty string mean different things: for_each_document leaves a document out on
// nullopt, but hands on an empty one as an entry of zero bytes.
std::optional<std::string> DocumentReader::bytes_of(const storage::Row& row) const {
  const storage::SqlValue* path = row.find("storage_path");
  // A stored path decides alone. When its file is refused or unreadable, the `data` column is not
  // tried instead.
  if (const std::string* stored = path ? std::get_if<std::string>(path) : nullptr) {
    auto file = folder_ ? documents::path_inside_folder(*folder_, *stored) : std::nullopt;
    if (!file) return std::nullopt;
    auto bytes = documents::read_document_file(*file);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  const storage::SqlValue* data = row.find("data");
  if (data == nullptr) return std::string();
  if (const auto* blob = std::get_if<storage::Blob>(data)) return std::string(blob->bytes.begin(), blob->bytes.end());
  // The column may hold its content as text as well as a blob; both are taken byte for byte. NULL
  // or a number falls through to the empty string.
  if (const auto* text = std::get_if<std::string>(data)) return *text;
  return std::string();
}

Result<void> for_each_document(storage::Pool& pool, std::string_view company_id, std::string_view ids_sql,
                               const storage::Params& params, std::string_view error_prefix, const DocumentSink& add) {
  constexpr std::string_view kDocumentQuery =
      "SELECT id, transaction_id, filename, data, storage_path FROM documents WHERE company_id = ?1 AND id = ?2";
  // Only the ids are fetched at once. Each document's content is loaded by its own query in the
  // loop and released before the next, which keeps memory to one document at a time.
  auto ids = pool.fetch_all(ids_sql, params);
  if (!ids) return fail(prefixed_storage_error(error_prefix, ids.error()));
  const DocumentReader reader(pool, company_id);
  for (const storage::Row& id : *ids) {
    // The company is tested again here, so an id that belongs to another company finds no row and
    // is passed over.
    auto row = pool.fetch_optional(kDocumentQuery, {company_id, id.lenient_text("id").value_or("")});
    if (!row) return fail(prefixed_storage_error(error_prefix, row.error()));
    if (!*row) continue;  // deleted since it was named
    auto bytes = reader.bytes_of(**row);
    if (bytes) add(**row, *bytes);
  }
  return {};
}

}  // namespace mendavor::exports
