// The document routes' answers.
#include "api/routes/documents/document_render.h"

#include "json/writer.h"

namespace mendavor::api {
namespace {

void write_list_item(json::Writer& w, const documents::DocumentListItem& item) {
  w.begin_object();
  w.key("id");
  w.string(item.id);
  w.key("transaction_id");
  if (item.transaction_id) {
    w.integer(*item.transaction_id);
  } else {
    w.null();
  }
  w.key("filename");
  w.string(item.filename);
  w.key("mime_type");
  w.string(item.mime_type);
  w.key("size_bytes");
  w.integer(item.size_bytes);
  w.key("uploaded_at");
  w.string(item.uploaded_at);
  w.end_object();
}

}  // namespace

std::string document_list_json(const std::vector<documents::DocumentListItem>& items) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& item : items) write_list_item(w, item);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string document_uploaded_json(std::string_view id, std::string_view filename, std::size_t size) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("uploaded");
  w.key("id");
  w.string(id);
  w.key("filename");
  w.string(filename);
  w.key("size");
  w.unsigned_integer(size);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api
