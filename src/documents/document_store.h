// The SQL of the documents module: the rows of table `documents`, each statement bound and held
// to one company. A document's bytes live in its row (`data`) or in the file its `storage_path`
// names; a row with a path carries an empty `data`. Rows are not updated here; removing a booking
// detaches its documents (ledger/booking_links.h), which then stay as the company's. Each
// function runs one statement on a borrowed pool connection (an insert with the look-up of its
// booking); thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::documents {

// The description of a new document.
struct NewDocument {
  std::string id;
  std::string company_id;
  std::optional<std::int64_t> transaction_id;
  std::string filename;
  std::string mime_type;
  std::int64_t size_bytes = 0;
};

// Inserts the row of a document kept in the database (`bytes`) or in the file `storage_path`
// (then `bytes` is ignored and `data` is left empty), in one transaction with the look-up of the
// booking it is attached to, when it is. Failure, nothing written: NotFound ("Transaction", the
// number) when the company has no such booking; Storage with the database's text (also for a
// company that does not exist).
Result<void> insert_document(storage::Pool& pool, const NewDocument& document, std::string_view bytes,
                             const std::optional<std::string>& storage_path);

// One document of the list: what the client sees of it.
struct DocumentListItem {
  std::string id;
  std::optional<std::int64_t> transaction_id;
  std::string filename;
  std::string mime_type;
  std::int64_t size_bytes = 0;
  std::string uploaded_at;
};

// The company's documents, or those of one booking, newest first. Read through an index that
// holds the listed columns, so that no document's bytes are touched.
Result<std::vector<DocumentListItem>> list_documents(storage::Pool& pool, std::string_view company_id,
                                                     std::optional<std::int64_t> transaction_id);

// What a download needs of a document: its name and its bytes or the file that holds them.
struct DocumentContent {
  std::string filename;
  std::string data;  // the row's bytes (empty for a file-stored document)
  std::optional<std::string> storage_path;
};

// The document `id` of the company; nullopt when it has none.
Result<std::optional<DocumentContent>> find_document(storage::Pool& pool, std::string_view company_id,
                                                     std::string_view id);

// The row of a deleted document.
struct DeletedDocument {
  std::optional<std::string> storage_path;
};

// Deletes the document `id` of the company; nullopt when it has none.
Result<std::optional<DeletedDocument>> delete_document(storage::Pool& pool, std::string_view company_id,
                                                       std::string_view id);

}  // namespace mendavor::documents
