// Taking in one uploaded document: the checks of its bytes, then storing it in the database or as
// a file, as the company's `document_storage` setting says at the time of the upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "documents/document_store.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::documents {

// The largest file a document may be: 25 MiB.
inline constexpr std::size_t kMaxDocumentBytes = 26'214'400;

// The file of an upload, with its name and content type as the client sent them.
struct Upload {
  std::string filename;      // "document" when the part names none
  std::string content_type;  // "application/octet-stream" when the part gives none
  std::string_view bytes;
};

// The size first, then the format (document_format.h). Failure: Validation
// "error.upload.too_large|max_mb=25" or "error.upload.unsupported_format".
Result<void> check_upload(std::string_view bytes);

// Stores the document under a new random id for `company_id` (which must exist) and returns the
// id. With `document_storage` exactly "filesystem" the bytes go to a file below
// `document_storage_path` (default "./data/documents/") in the company's folder, and the row
// keeps its path; with any other value they go into the row.
// Failure: Validation when the company id cannot be a folder name (file storage only; nothing is
// written); NotFound ("Transaction", the number) when the company has no booking `transaction_id`;
// Storage when the folder, the file or the row cannot be written. Nothing stays of a failed
// upload: a file whose row cannot be inserted is removed again.
Result<std::string> store_document(storage::Pool& pool, std::string_view company_id,
                                   std::optional<std::int64_t> transaction_id, const Upload& upload);

// The company's document folder as it is set now (`document_storage_path` + the company id),
// canonical; nullopt when it does not exist or the id cannot be a folder name.
std::optional<std::string> company_document_folder(storage::Pool& pool, std::string_view company_id);

// The file a document row's `storage_path` names, when it lies inside the company's document
// folder; nullopt for any other path, which is then neither read nor removed.
std::optional<std::string> confined_document_file(storage::Pool& pool, std::string_view company_id,
                                                  std::string_view stored);

// A document as it is downloaded: its stored name and its bytes.
struct DocumentDownload {
  std::string filename;
  std::string bytes;
};

// The document `id` of the company with its bytes, from its row or from its file (read only
// inside the company's document folder); nullopt when the company has none. Failure: Storage
// "Failed to read document file: ..." (also for a path outside the company's folder).
Result<std::optional<DocumentDownload>> load_document(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view id);

// Deletes the document `id` of the company: the row first, then its file; a file that cannot be
// removed (or lies outside the company's folder) is logged and left, never a row without its
// file. False when the company has no such document. Failure: Storage.
Result<bool> remove_document(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::documents
