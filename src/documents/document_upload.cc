// The checks and the two ways of storing an uploaded document.
#include "documents/document_upload.h"

#include <fmt/format.h>

#include "core/log.h"
#include "crypto/random.h"
#include "documents/document_files.h"
#include "documents/document_format.h"
#include "documents/document_names.h"
#include "documents/document_store.h"
#include "storage/settings.h"

namespace mendavor::documents {
namespace {

// Checks uploads, stores them in the database or as files, and later loads or removes them.
// Settings are read on each call, yet loading and removing follow the row's own `storage_path` and
// not the `document_storage` setting, so a switch of that setting leaves earlier documents where
// they are. A path taken from a row passes through confined_document_file before its file is read
// or removed. store_document does not run check_upload itself.
constexpr std::string_view kLogTarget = "mendavor::api::documents";
constexpr std::size_t kMebibyte = 1024 * 1024;
// A file name is "{id}_{storage name}"; the id has 36 characters and most file systems take 255
// bytes in one name.
constexpr std::size_t kMaxStorageNameBytes = 255 - 36 - 1;

std::string document_root(storage::Pool& pool, std::string_view company_id) {
  return storage::get_setting(pool, company_id, "document_storage_path", "./data/documents/");
}

Result<std::string> store_as_file(storage::Pool& pool, const NewDocument& document, std::string_view bytes) {
  // The id becomes a path component, and joining an absolute one would replace the root: "/x"
  // would drop it altogether. Hence the test before anything is written.
  if (!is_usable_folder_name(document.company_id)) {
    return fail(DomainError::validation("Company ID cannot be used as a document folder name"));
  }
  std::string root = document_root(pool, document.company_id);
  // The leading id keeps two uploads of the same name apart. Only the name part is cut, so the
  // longest result is 36 + 1 + 218 = 255 bytes; the row keeps the uncut name.
  std::string file_name = document.id + "_" + storage_name(document.filename, kMaxStorageNameBytes);
  std::string path = TRY(write_document_file(root, document.company_id, file_name, bytes));
  // The file comes first, so a row is never inserted for a file that was not fully written. If the
  // insert fails, its error is what the caller gets; a failing clean-up is only logged.
  if (auto inserted = insert_document(pool, document, {}, path); !inserted) {
    if (auto error = remove_document_file(path)) {
      log::at(log::Level::warn, kLogTarget, "Failed to delete document file {}: {}", path, *error);
    }
    return fail(std::move(inserted).error());
  }
  return document.id;
}

constexpr std::string_view kOutsideFolder = "the path lies outside the company's document folder";

}  // namespace

Result<void> check_upload(std::string_view bytes) {
  // The limit itself is allowed: 26'214'400 bytes pass and one more is refused.
  if (bytes.size() > kMaxDocumentBytes) {
    return fail(
        DomainError::validation(fmt::format("error.upload.too_large|max_mb={}", kMaxDocumentBytes / kMebibyte)));
  }
  if (!detect_document_type(bytes)) return fail(DomainError::validation("error.upload.unsupported_format"));
  return {};
}

Result<std::string> store_document(storage::Pool& pool, std::string_view company_id,
                                   std::optional<std::int64_t> transaction_id, const Upload& upload) {
  // The members are filled by position, so this list must follow the order of the fields in
  // NewDocument.
  NewDocument document{TRY(crypto::new_uuid_v4()),
                       std::string(company_id),
                       transaction_id,
                       upload.filename,
                       upload.content_type,
                       static_cast<std::int64_t>(upload.bytes.size())};
  if (storage::get_setting(pool, company_id, "document_storage", "database") == "filesystem") {
    return store_as_file(pool, document, upload.bytes);
  }
  TRY(insert_document(pool, document, upload.bytes, std::nullopt));
  return document.id;
}

std::optional<std::string> company_document_folder(storage::Pool& pool, std::string_view company_id) {
  if (!is_usable_folder_name(company_id)) return std::nullopt;
  return canonical_company_folder(document_root(pool, company_id), company_id);
}

std::optional<std::string> confined_document_file(storage::Pool& pool, std::string_view company_id,
                                                  std::string_view stored) {
  // The folder comes from the setting as it is now, so a file stored under an earlier
  // `document_storage_path` counts as outside.
  auto folder = company_document_folder(pool, company_id);
  if (!folder) return std::nullopt;
  return path_inside_folder(*folder, stored);
}

Result<std::optional<DocumentDownload>> load_document(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view id) {
  auto document = TRY(find_document(pool, company_id, id));
  if (!document) return std::nullopt;
  if (!document->storage_path) return DocumentDownload{std::move(document->filename), std::move(document->data)};
  auto file = confined_document_file(pool, company_id, *document->storage_path);
  if (!file) return fail(DomainError::storage("Failed to read document file: " + std::string(kOutsideFolder)));
  return DocumentDownload{std::move(document->filename), TRY(read_document_file(*file))};
}

Result<bool> remove_document(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto deleted = TRY(delete_document(pool, company_id, id));
  if (!deleted) return false;
  if (deleted->storage_path) {
    auto file = confined_document_file(pool, company_id, *deleted->storage_path);
    // No value here also covers a file or folder that no longer exists, since neither then has a
    // canonical path; the log shows the same text for it.
    auto error = file ? remove_document_file(*file) : std::optional<std::string>(kOutsideFolder);
    if (error) {
      log::at(log::Level::warn, kLogTarget, "Failed to delete document file {}: {}", *deleted->storage_path, *error);
    }
  }
  // The row is gone by now, so the answer is true even when the file could not be removed.
  return true;
}

}  // namespace mendavor::documents
