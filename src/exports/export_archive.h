// What the two export archives (the accountant bundle and the full data export) share: the ZIP
// error texts, the names of document entries, the download header, the reading of a document's
// stored file, and the local time stamp of their read-mes. Pure except where noted.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "storage/sql_value.h"
#include "zip/zip_writer.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

namespace mendavor::exports {

// Storage "{prefix}: {the error's own text}".
DomainError prefixed_storage_error(std::string_view prefix, const DomainError& error);

// Adds one entry; Storage "zip: {message}" when the entry cannot be opened (a name already in
// the archive), "zip write: {message}" when its bytes cannot be handed over.
Result<void> add_zip_entry(zip::ZipWriter& writer, std::string_view name, std::string bytes);
// An unnamed temporary file (it goes when closed) holding an entry too large to hold in memory.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using EntryFile = std::unique_ptr<std::FILE, FileCloser>;
// A new one; Storage "zip: no temporary file for an entry".
Result<EntryFile> new_entry_file();
// Appends `bytes` to `file`; Storage "zip write: ..." when they cannot be written (a full disk).
Result<void> write_to(std::FILE* file, std::string_view bytes);
// Adds one entry with the content of `file`, read at finish_zip; failures as add_zip_entry.
Result<void> add_zip_file_entry(zip::ZipWriter& writer, std::string_view name, EntryFile file);
// A new writer; Storage "zip: {message}" when libzip cannot start one.
Result<zip::ZipWriter> new_zip_writer();
// The finished archive; Storage "zip finish: {message}".
Result<std::string> finish_zip(zip::ZipWriter& writer);
// Takes the next bytes of a finished archive; its failure ends the archive and is returned.
using ArchiveSink = std::function<Result<void>(std::string_view)>;
// The finished archive handed to `out` in pieces (a download spooled to a file); failures as
// finish_zip, or the first failure of `out`.
Result<void> finish_zip_into(zip::ZipWriter& writer, const ArchiveSink& out);
// Adds a document's bytes as an entry kept in the writer's spool file, so that the documents
// of a company are held one at a time; failures as add_zip_entry.
Result<void> add_spooled_entry(zip::ZipWriter& writer, std::string_view name, std::string_view bytes);

// `name` with every "/" and "\" replaced by "_"; nothing else changes.
std::string sanitize_entry_name(std::string_view name);

// "attachment; filename=\"...\"" with `file_name` as an RFC 7230 quoted string: `"` and `\` get
// a backslash before them; a byte that no header value may carry (control characters, CR and LF
// above all) becomes "_", so a company id can never end the header or start another.
std::string attachment_disposition(std::string_view file_name);

// The server's local time now as "%Y-%m-%d %H:%M" (read-me lines). Reads the clock.
std::string local_minute_now();

// The bytes of the company's `documents` rows (columns `data` and `storage_path`). A stored file
// is read only when it (symbolic links resolved) lies inside the company's own folder below its
// `document_storage_path` (default "./data/documents/"), where uploads put them; any other path,
// and a file that cannot be read, gives nothing. Without a path, the `data` column's bytes (none
// when NULL, an empty entry). Blocking file I/O; thread-safe once made.
class DocumentReader {
 public:
  // Reads the company's folder setting once (a company id that cannot be a folder name has no
  // folder, so none of its paths is read).
  DocumentReader(storage::Pool& pool, std::string_view company_id);

  std::optional<std::string> bytes_of(const storage::Row& row) const;

 private:
  std::optional<std::string> folder_;  // canonical; nullopt when it does not exist
};

// One document's row (columns id, transaction_id, filename) and its bytes.
using DocumentSink = std::function<void(const storage::Row& row, std::string_view bytes)>;

// The documents of the company that `ids_sql` names (column `id`; `params` are its parameters),
// each read and handed to `add` one at a time, so that together they may be larger than memory.
// A document deleted since it was named, or whose bytes cannot be read (DocumentReader), is left
// out. Failure: Storage "{error_prefix}: ...".
Result<void> for_each_document(storage::Pool& pool, std::string_view company_id, std::string_view ids_sql,
                               const storage::Params& params, std::string_view error_prefix, const DocumentSink& add);

}  // namespace mendavor::exports
