// The routes of the documents under /api/v1/documents. Upload and delete need `relations.manage`
// in the company they act on; list and download are reads.
//
// A download never answers with the content type the client claimed at the upload: it names the
// format its bytes have, and forbids the browser to run anything in it (`sandbox`), so that an
// uploaded file can never act as a page of the application.
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "documents/document_format.h"
#include "documents/document_names.h"
#include "documents/document_store.h"
#include "documents/document_upload.h"
#include "http/multipart.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::json {

using documents::DocumentListItem;
MENDAVOR_JSON_RECORD(DocumentListItem);

constexpr FieldDef<DocumentListItem> kDocumentListItemFields[] = {
    field<&DocumentListItem::id>("id"),
    field<&DocumentListItem::transaction_id>("transaction_id", Presence::Optional),
    field<&DocumentListItem::filename>("filename"),
    field<&DocumentListItem::mime_type>("mime_type"),
    field<&DocumentListItem::size_bytes>("size_bytes"),
    field<&DocumentListItem::uploaded_at>("uploaded_at"),
};
MENDAVOR_JSON_FIELDS(DocumentListItem, kDocumentListItemFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply list_documents(RequestContext& ctx);
Reply upload_document(RequestContext& ctx);
Reply download_document(RequestContext& ctx);
Reply delete_document(RequestContext& ctx);

constexpr Permission kManageDocuments = key_in_company("relations.manage");
// A file of the largest size with room for its multipart framing. A larger body reaches the
// handler cut short and is answered as unreadable.
constexpr http::BodyLimit kDocumentUploadLimit{documents::kMaxDocumentBytes + 64 * 1024,
                                               http::BodyLimit::Exceeded::deliver};

const Route kRoutes[] = {
    {"GET", "/", list_documents},
    {"POST", "/", upload_document, kManageDocuments, kDocumentUploadLimit},
    {"GET", "/download", download_document},
    {"DELETE", "/delete", delete_document, kManageDocuments},
};

using DocumentListQuery = TransactionRefQuery<std::optional<std::int64_t>>;
using DocumentIdQuery = EntityQuery<std::optional<std::string>>;

// The first part of the body, whatever its field name; the parts after it are not read.
Result<documents::Upload> first_part(const http::Request& request, std::string boundary) {
  if (request.body_over_limit) return fail(DomainError::import_error(std::string(http::kMultipartRefusal)));
  std::optional<documents::Upload> upload;
  auto read = http::for_each_part(request.body, std::move(boundary), [&](const http::MultipartPart& part) {
    upload = documents::Upload{part.filename.value_or("document"),
                               part.content_type.value_or("application/octet-stream"), part.body};
    return http::PartStep::stop;
  });
  if (upload) return std::move(*upload);
  return fail(DomainError::import_error(read ? "No file uploaded" : std::string(http::kMultipartRefusal)));
}

// GET /: {"items":[...]}, every document of the company (exactly as the query names it), or of
// one booking, newest first; unpaged.
Reply list_documents(RequestContext& ctx) {
  auto query = TRY(ctx.query<DocumentListQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or("default")));
  auto items = TRY(documents::list_documents(ctx.pool(), company, query.transaction_id));
  return items_response(items);
}

// POST /: {"status":"uploaded","id":..,"filename":..,"size":..}. A request that is no multipart
// form is refused in plain text; an unreadable or empty body, a file too large or of another
// format with a JSON error; nothing is stored then.
Reply upload_document(RequestContext& ctx) {
  auto query = TRY(ctx.query<DocumentListQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto upload = TRY(first_part(ctx.request(), std::move(boundary)));
  TRY(documents::check_upload(upload.bytes));
  auto id = TRY(documents::store_document(ctx.pool(), company, query.transaction_id, upload));
  insert_audit_log(ctx.pool(), company, "upload", "document", id, upload.filename);
  return object_response(
      {{"status", "uploaded"}, {"id", id}, {"filename", upload.filename}, {"size", upload.bytes.size()}});
}

// GET /download: the document's bytes, typed by their format ("application/octet-stream" for
// bytes of no known format), shown inline under its download name; 404 NotFound("Document", id).
Reply download_document(RequestContext& ctx) {
  auto query = TRY(ctx.query<DocumentIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  auto document = TRY(documents::load_document(ctx.pool(), company, id));
  if (!document) return fail(DomainError::not_found("Document", std::move(id)));
  http::Response response;
  response.headers.set(
      "content-type",
      std::string(documents::detect_document_type(document->bytes).value_or("application/octet-stream")));
  response.headers.set("content-disposition",
                       "inline; filename=\"" + documents::download_name(document->filename) + "\"");
  response.headers.set("content-security-policy", "sandbox");
  response.body = std::move(document->bytes);
  return response;
}

// DELETE /delete: {"status":"deleted"}; 404 NotFound("Document", id). The row goes first, then
// its file: a file that cannot be removed is logged and left, never a row without its file.
Reply delete_document(RequestContext& ctx) {
  auto query = TRY(ctx.query<DocumentIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  if (!TRY(documents::remove_document(ctx.pool(), company, id)))
    return fail(DomainError::not_found("Document", std::move(id)));
  return change_status_answer("deleted");
}

}  // namespace

void mount_documents(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
