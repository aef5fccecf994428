// The UBL sales invoice of one booking: a download and a JSON preview of the same document.
//
// Who may: both are reads; the caller must reach the company the query names (`default` when it
// names none). Nothing is stored, logged or audited.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "ubl/ubl_export.h"

namespace mendavor::api {
namespace {

Reply download_ubl_invoice(RequestContext& ctx);
Reply preview_ubl_invoice(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", download_ubl_invoice},
    {"GET", "/preview", preview_ubl_invoice},
};

using UblInvoiceQuery = EntityQuery<std::int64_t>;

// The query (400 plain text without a decimal `id`, before any query of the books), the
// company reached, and the invoice.
Result<ubl::UblInvoiceFile> invoice_of(RequestContext& ctx, const UblInvoiceQuery& query) {
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return ubl::load_ubl_invoice_data(ctx.storage(), company, query.id);
}

// GET /?id=&company_id=: the document as "invoice-{number}.xml".
Reply download_ubl_invoice(RequestContext& ctx) {
  auto query = TRY(ctx.query<UblInvoiceQuery>());
  auto invoice = TRY(invoice_of(ctx, query));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/xml; charset=utf-8");
  // The file name holds only ASCII letters, digits, "-", "_" and ".": nothing to quote.
  response.headers.set("content-disposition", "attachment; filename=\"" + invoice.file_name + "\"");
  response.body = std::move(invoice.document);
  return response;
}

// GET /preview?id=&company_id=: {filename, xml, size_bytes}.
Reply preview_ubl_invoice(RequestContext& ctx) {
  auto query = TRY(ctx.query<UblInvoiceQuery>());
  auto invoice = TRY(invoice_of(ctx, query));
  const auto size = static_cast<std::int64_t>(invoice.document.size());
  return object_response({{"filename", invoice.file_name}, {"xml", std::move(invoice.document)}, {"size_bytes", size}});
}

}  // namespace

void mount_ubl(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
