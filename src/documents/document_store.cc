// The statements on table `documents`.
#include "documents/document_store.h"

#include "ledger/reference_checks.h"

namespace mendavor::documents {
namespace {

// Adds, lists, fetches and deletes document rows, and converts between raw bytes and the blob
// column. Whether a row has a `storage_path` decides where its content is: with one, the insert
// binds an empty blob and the fetch leaves `data` empty. No function here touches the file system;
// the fetch and the delete hand the path back for the caller to act on.
storage::Blob blob_of(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return storage::Blob{std::vector<std::uint8_t>(data, data + bytes.size())};
}

// The bytes of a `data` column: a blob, or text where another writer stored one.
std::string bytes_of(const storage::Row& row, std::string_view column) {
  // An absent column and a value that is neither blob nor text both end as an empty string, not as
  // an error.
  const storage::SqlValue* value = row.find(column);
  if (value == nullptr) return {};
  if (const auto* blob = std::get_if<storage::Blob>(value)) return std::string(blob->bytes.begin(), blob->bytes.end());
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return {};
}

// Columns are looked up by name, so the SELECT in list_documents has to name all six of them; the
// first one that cannot be read ends the call with its error.
Result<DocumentListItem> read_list_item(const storage::Row& row) {
  DocumentListItem item;
  item.id = TRY(row.text("id"));
  item.transaction_id = TRY(row.optional_int64("transaction_id"));
  item.filename = TRY(row.text("filename"));
  item.mime_type = TRY(row.text("mime_type"));
  item.size_bytes = TRY(row.int64("size_bytes"));
  item.uploaded_at = TRY(row.text("uploaded_at"));
  return item;
}

}  // namespace

Result<void> insert_document(storage::Pool& pool, const NewDocument& document, std::string_view bytes,
                             const std::optional<std::string>& storage_path) {
  // A document is attached to a booking of its own company, or to none.
  auto db = TRY(pool.begin_immediate());
  // The look-up runs on the same immediate transaction as the insert. That transaction takes the
  // write lock at its start, so no other writer can remove the booking between the two steps.
  if (document.transaction_id) TRY(ledger::require_booking(db, document.company_id, *document.transaction_id));
  // `data` is NOT NULL in the schema: a file-stored document keeps an empty blob there.
  TRY(db.execute(
      "INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, size_bytes, data, storage_path) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {document.id, document.company_id, document.transaction_id, document.filename, document.mime_type,
       document.size_bytes, blob_of(storage_path ? std::string_view() : bytes), storage_path}));
  return db.commit();
}

Result<std::vector<DocumentListItem>> list_documents(storage::Pool& pool, std::string_view company_id,
                                                     std::optional<std::int64_t> transaction_id) {
  // Two statements rather than one with an optional filter, so that each has its own plan.
  std::string sql =
      "SELECT id, transaction_id, filename, mime_type, size_bytes, uploaded_at FROM documents WHERE company_id = ?1 ";
  storage::Params params{company_id};
  if (transaction_id) {
    // The condition and its parameter must be added together, as ?2 is bound by position after the
    // company id. Each SQL piece ends in a space because the next is appended directly.
    sql += "AND transaction_id = ?2 ";
    params.emplace_back(*transaction_id);
  }
  sql += "ORDER BY uploaded_at DESC";
  auto rows = TRY(pool.fetch_all(sql, params));
  std::vector<DocumentListItem> items;
  items.reserve(rows.size());
  // One unreadable row fails the whole list; no partial list is returned.
  for (const storage::Row& row : rows) items.push_back(TRY(read_list_item(row)));
  return items;
}

Result<std::optional<DocumentContent>> find_document(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT filename, data, storage_path FROM documents WHERE id = ?1 AND company_id = ?2", {id, company_id}));
  // A missing document is a success that holds an empty optional, so callers must test both the
  // Result and the optional.
  if (!row) return std::optional<DocumentContent>{};
  DocumentContent content;
  content.filename = TRY(row->text("filename"));
  content.storage_path = TRY(row->optional_text("storage_path"));
  if (!content.storage_path) content.data = bytes_of(*row, "data");
  return content;
}

Result<std::optional<DeletedDocument>> delete_document(storage::Pool& pool, std::string_view company_id,
                                                       std::string_view id) {
  // RETURNING yields the path from the very row that was deleted, with no separate read before it.
  // Of two simultaneous deletes of one document, only one gets the row back.
  auto rows = TRY(pool.fetch_all("DELETE FROM documents WHERE id = ?1 AND company_id = ?2 RETURNING storage_path",
                                 {id, company_id}));
  if (rows.empty()) return std::optional<DeletedDocument>{};
  // Two levels of absence differ here: an empty outer optional means no such row, an empty
  // `storage_path` means the content was in the row and no file is left to remove.
  return DeletedDocument{TRY(rows.front().optional_text("storage_path"))};
}

}  // namespace mendavor::documents
