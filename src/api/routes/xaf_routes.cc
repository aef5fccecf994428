// The routes of the audit-file module under /api/v1/xaf. Every handler first asks the operation
// limiter under its own scope, so exports, imports and peeks of one client are counted apart.
//
// The peek and the import take uploads of up to 256 MiB: the audit file of a company with real
// books is far larger than the 2 MiB of other routes. The import needs `booking.create` in the
// company it writes; a company that does not exist yet is created by it, which needs
// `admin.companies` in `default` as well.
#include "api/routes/mounts.h"

#include "api/parse_gate.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/xaf/xaf_upload.h"
#include "companies/company_store.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/record.h"
#include "json/writer.h"
#include "xaf/audit_file_import.h"
#include "xaf/audit_file_reader.h"
#include "xaf/xaf_export.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::xaf_routes {

struct XafImportQuery {
  std::optional<std::string> company_id;            // absent: "default"
  std::optional<std::string> opening_balance_mode;  // absent: "keep_existing"
};

}  // namespace mendavor::api::xaf_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::xaf_routes::XafImportQuery);

constexpr FieldDef<api::xaf_routes::XafImportQuery> kXafImportQueryFields[] = {
    field<&api::xaf_routes::XafImportQuery::company_id>("company_id", Presence::Optional),
    field<&api::xaf_routes::XafImportQuery::opening_balance_mode>("opening_balance_mode", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::xaf_routes::XafImportQuery, kXafImportQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using xaf_routes::XafImportQuery;

Reply export_audit_file(RequestContext& ctx);
Reply peek_audit_file(RequestContext& ctx);
Reply import_audit_file(RequestContext& ctx);

constexpr std::string_view kCreateCompanyKey = "admin.companies";

const Route kRoutes[] = {
    {"GET", "/export", export_audit_file},
    {"POST", "/peek", peek_audit_file, no_key("writes nothing: reads the uploaded file and answers its counts"),
     xaf_routes::kUploadLimit},
    {"POST", "/import", import_audit_file, creating_company(key_in_company("booking.create")),
     xaf_routes::kUploadLimit},
};

using XafExportQuery = YearQuery<std::optional<std::int32_t>>;

constexpr std::int32_t kDefaultExportYear = 2025;

// The company id as a file name inside a quoted header parameter: a double quote, a backslash or
// a control character (CR and LF above all) would end the quoted text or the header, so each
// becomes "_".
std::string file_name_part(std::string_view company) {
  std::string out(company);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') c = '_';
  }
  return out;
}

// GET /export?company_id=&year=: the file for download, "{company}_{year}.xaf". The file is
// complete in memory before the answer starts.
Reply export_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafExportQuery>());
  TRY(ctx.limit_operation(scopes::kXafExport));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  std::int32_t year = query.year.value_or(kDefaultExportYear);
  auto file = TRY(xaf::build_xaf_export(ctx.storage(), company, year));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/xml; charset=utf-8");
  response.headers.set("content-disposition",
                       fmt::format("attachment; filename=\"{}_{}.xaf\"", file_name_part(company), year));
  response.body = std::move(file);
  return response;
}

// The upload out of the request. The request body is dropped as soon as the upload is out of it:
// a large file is held twice at most while it is copied, not while it is parsed.
Result<std::string> take_upload(RequestContext& ctx, std::string boundary) {
  http::Request& request = ctx.request();
  auto upload = xaf_routes::read_upload(request.body, request.body_over_limit, std::move(boundary));
  std::string().swap(request.body);
  return upload;
}

// The upload read and parsed.
Result<xaf::ParsedAuditFile> read_audit_file(RequestContext& ctx, std::string boundary) {
  auto upload = TRY(take_upload(ctx, std::move(boundary)));
  return xaf::parse_audit_file(upload);
}

// The boundary of a multipart form; the HTTP layer's plain 400 for any other body.
ReadResult<std::string> form_boundary(const http::Request& request) {
  auto boundary = http::multipart_boundary(request.header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  return std::move(*boundary);
}

// POST /peek: {"fiscal_year","company_name","start_date","end_date","transactions",
// "ledger_accounts","relations","encoding_fallback"} of the uploaded file, whatever a company holds.
Reply peek_audit_file(RequestContext& ctx) {
  TRY(ctx.limit_operation(scopes::kXafPeek));
  auto boundary = TRY(form_boundary(ctx.request()));
  auto slot = TRY(enter_upload_parse());
  auto file = TRY(read_audit_file(ctx, std::move(boundary)));
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(file.header.fiscalYear);
  w.key("company_name");
  w.string(file.company_name);
  w.key("start_date");
  w.string(file.header.startDate);
  w.key("end_date");
  w.string(file.header.endDate);
  w.key("transactions");
  w.unsigned_integer(file.transactions.size());
  w.key("ledger_accounts");
  w.unsigned_integer(file.ledger_accounts.size());
  w.key("relations");
  w.unsigned_integer(file.relations.size());
  w.key("encoding_fallback");
  w.boolean(file.encoding_fallback);
  w.end_object();
  return json_text_response(std::move(w).take());
}

std::string import_answer(const xaf::ImportSummary& s) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("imported");
  w.key("company_id");
  w.string(s.company_id);
  w.key("company_name");
  w.string(s.company_name);
  w.key("fiscal_year");
  w.integer(s.fiscal_year);
  w.key("opening_balance_mode_applied");
  w.string(s.opening_balance_mode_applied);
  w.key("opening_balance_overlap_detected");
  w.boolean(s.opening_balance_overlap_detected);
  const std::pair<std::string_view, std::int64_t> counts[] = {
      {"opening_balance_rows_skipped", s.opening_balance_rows_skipped},
      {"relations", s.relations},
      {"ledger_accounts", s.ledger_accounts},
      {"vat_codes", s.vat_codes},
      {"journals", s.journals},
      {"transactions", s.transactions},
      {"transaction_lines", s.transaction_lines},
  };
  for (const auto& [key, count] : counts) {
    w.key(key);
    w.integer(count);
  }
  w.key("total_debit");
  w.string(s.total_debit.to_string());
  w.key("total_credit");
  w.string(s.total_credit.to_string());
  w.end_object();
  return std::move(w).take();
}

// POST /import?company_id=&opening_balance_mode=: the uploaded file booked into the company, all
// of it or (on any failure) nothing. A blank company id is refused before anything is read.
Reply import_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafImportQuery>());
  TRY(ctx.limit_operation(scopes::kXafImport));
  std::string wanted = query.company_id.value_or("default");
  if (is_blank(wanted)) return fail(validation_error("error.company.id_required"));
  auto boundary = TRY(form_boundary(ctx.request()));
  auto company = TRY(ctx.require_exact_company_access(wanted));
  xaf::ImportRequest request{company, std::move(query.opening_balance_mode), false};
  if (!TRY(companies::company_exists(ctx.pool(), company))) {
    TRY(ctx.require_global_permission(kCreateCompanyKey));
    request.may_create_company = true;
  }
  auto slot = TRY(enter_upload_parse());
  auto upload = TRY(take_upload(ctx, std::move(boundary)));
  auto summary = TRY(xaf::import_audit_file(ctx.storage(), upload, request));
  return json_text_response(import_answer(summary));
}

}  // namespace

void mount_xaf(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
