// The JSON answers of the document routes (documents_routes.cc), written from the document
// store's plain records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_store.h"

namespace mendavor::api {

// {"items":[{"id","transaction_id","filename","mime_type","size_bytes","uploaded_at"}...]}.
std::string document_list_json(const std::vector<documents::DocumentListItem>& items);

// {"status":"uploaded","id","filename","size"}.
std::string document_uploaded_json(std::string_view id, std::string_view filename, std::size_t size);

}  // namespace mendavor::api
