// The routes of the audit-file module under /api/v1/xaf. Every handler first asks the operation
// limiter under its own scope, so exports, imports and peeks of one client are counted apart.
//
// The peek and the import take uploads of up to 256 MiB: the audit file of a company with real
// books is far larger than the 2 MiB of other routes. The import needs `booking.create` in the
// company it writes; a company that does not exist yet is created by it, which needs
// `admin.companies` in `default` as well. A file imported into the company before is refused
// (409, xaf/import_register.h); the peek tells so for the company it names.
#include "api/routes/mounts.h"

#include "api/parse_gate.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/xaf/xaf_upload.h"
#include "core/validation.h"
#include "fiscal/booking_period.h"
#include "http/multipart.h"
#include "http/spool_file.h"
#include "json/record.h"
#include "json/written_member.h"
#include "storage/company_rows.h"
#include "xaf/audit_file_import.h"
#include "xaf/audit_file_peek.h"
#include "xaf/audit_file_reader.h"
#include "xaf/xaf_export.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::xaf_routes {

struct XafImportQuery {
  std::optional<std::string> company_id;            // absent: "default"
  std::optional<std::string> opening_balance_mode;  // absent: "keep_existing"
};

// The company whose earlier imports the peek looks up.
struct XafPeekQuery {
  std::optional<std::string> company_id;  // absent: "default"
};

}  // namespace mendavor::api::xaf_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::xaf_routes::XafImportQuery);

constexpr FieldDef<api::xaf_routes::XafImportQuery> kXafImportQueryFields[] = {
    field<&api::xaf_routes::XafImportQuery::company_id>("company_id", Presence::Optional),
    field<&api::xaf_routes::XafImportQuery::opening_balance_mode>("opening_balance_mode", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::xaf_routes::XafImportQuery, kXafImportQueryFields)

MENDAVOR_JSON_RECORD(api::xaf_routes::XafPeekQuery);

constexpr FieldDef<api::xaf_routes::XafPeekQuery> kXafPeekQueryFields[] = {
    field<&api::xaf_routes::XafPeekQuery::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::xaf_routes::XafPeekQuery, kXafPeekQueryFields)

MENDAVOR_JSON_RECORD(xaf::EarlierImport);

constexpr FieldDef<xaf::EarlierImport> kEarlierImportFields[] = {
    field<&xaf::EarlierImport::import_id>("import_id"),
    field<&xaf::EarlierImport::imported_at>("imported_at"),
    field<&xaf::EarlierImport::file_name>("file_name"),
    field<&xaf::EarlierImport::fiscal_year>("fiscal_year"),
    field<&xaf::EarlierImport::transactions>("transactions"),
    field<&xaf::EarlierImport::first_booking_id>("first_booking_id"),
    field<&xaf::EarlierImport::last_booking_id>("last_booking_id"),
    field<&xaf::EarlierImport::match>("match"),
};
MENDAVOR_JSON_FIELDS(xaf::EarlierImport, kEarlierImportFields)

MENDAVOR_JSON_RECORD(xaf::AuditFileOverview);
MENDAVOR_JSON_RECORD(xaf::PeriodMismatch);
MENDAVOR_JSON_RECORD(xaf::ImportSummary);

constexpr FieldDef<xaf::AuditFileOverview> kAuditFileOverviewFields[] = {
    field<&xaf::AuditFileOverview::fiscal_year>("fiscal_year"),
    field<&xaf::AuditFileOverview::company_name>("company_name"),
    field<&xaf::AuditFileOverview::start_date>("start_date"),
    field<&xaf::AuditFileOverview::end_date>("end_date"),
    field<&xaf::AuditFileOverview::transactions>("transactions"),
    field<&xaf::AuditFileOverview::ledger_accounts>("ledger_accounts"),
    field<&xaf::AuditFileOverview::relations>("relations"),
    field<&xaf::AuditFileOverview::encoding_fallback>("encoding_fallback"),
    field<&xaf::AuditFileOverview::already_imported>("already_imported"),
};
MENDAVOR_JSON_FIELDS(xaf::AuditFileOverview, kAuditFileOverviewFields)

constexpr FieldDef<xaf::PeriodMismatch> kPeriodMismatchFields[] = {
    field<&xaf::PeriodMismatch::journal_id>("journal_id"),
    field<&xaf::PeriodMismatch::nr>("nr"),
    field<&xaf::PeriodMismatch::date>("date"),
    field<&xaf::PeriodMismatch::period_number>("period_number"),
    field<&xaf::PeriodMismatch::date_fiscal_year>("date_fiscal_year"),
    field<&xaf::PeriodMismatch::date_period>("date_period"),
};
MENDAVOR_JSON_FIELDS(xaf::PeriodMismatch, kPeriodMismatchFields)

static constexpr char kImported[] = "imported";

constexpr FieldDef<xaf::ImportSummary> kImportSummaryFields[] = {
    fixed_member<xaf::ImportSummary, kImported>("status"),
    field<&xaf::ImportSummary::company_id>("company_id"),
    field<&xaf::ImportSummary::company_name>("company_name"),
    field<&xaf::ImportSummary::fiscal_year>("fiscal_year"),
    field<&xaf::ImportSummary::opening_balance_mode_applied>("opening_balance_mode_applied"),
    field<&xaf::ImportSummary::opening_balance_overlap_detected>("opening_balance_overlap_detected"),
    field<&xaf::ImportSummary::opening_balance_rows_skipped>("opening_balance_rows_skipped"),
    field<&xaf::ImportSummary::relations>("relations"),
    field<&xaf::ImportSummary::ledger_accounts>("ledger_accounts"),
    field<&xaf::ImportSummary::vat_codes>("vat_codes"),
    field<&xaf::ImportSummary::journals>("journals"),
    field<&xaf::ImportSummary::transactions>("transactions"),
    field<&xaf::ImportSummary::transaction_lines>("transaction_lines"),
    field<&xaf::ImportSummary::total_debit>("total_debit"),
    field<&xaf::ImportSummary::total_credit>("total_credit"),
    field<&xaf::ImportSummary::period_mismatches>("period_mismatches"),
    field<&xaf::ImportSummary::period_mismatch_bookings>("period_mismatch_bookings"),
};
MENDAVOR_JSON_FIELDS(xaf::ImportSummary, kImportSummaryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using xaf_routes::XafImportQuery;
using xaf_routes::XafPeekQuery;

Reply export_audit_file(RequestContext& ctx);
Reply peek_audit_file(RequestContext& ctx);
Reply import_audit_file(RequestContext& ctx);

constexpr std::string_view kCreateCompanyKey = "admin.companies";

const Route kRoutes[] = {
    {"GET", "/export", export_audit_file},
    {"POST", "/peek", peek_audit_file,
     no_key(
         "writes nothing: reads the uploaded file and answers its counts and whether the company imported it before"),
     xaf_routes::kUploadLimit},
    {"POST", "/import", import_audit_file, creating_company(key_in_company("booking.create")),
     xaf_routes::kUploadLimit},
};

using XafExportQuery = YearQuery<std::optional<std::int32_t>>;

// GET /export?company_id=&year=: the file for download, "{company}_{year}.xaf" (the company's
// current fiscal year when no year is asked). The file is
// complete (in a temporary file) before the answer starts.
Reply export_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafExportQuery>());
  TRY(ctx.limit_operation(scopes::kXafExport));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.year, "year"));
  // The checked file is written to a temporary file first and sent from there: a year of a large
  // company does not fit in memory, and the status line must wait for the check.
  auto file = TRY(http::SpoolFile::create());
  TRY(xaf::write_xaf_export(ctx.storage(), company, year, [&](std::string_view bytes) { return file.write(bytes); }));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/xml; charset=utf-8");
  response.headers.set("content-disposition", "attachment; filename=\"" + xaf::export_file_name(company, year) + "\"");
  response.stream = TRY(std::move(file).into_stream());
  return response;
}

// The upload out of the request: the request's body becomes the file, joined where it lies, so a
// large file is held once (nothing reads the body after this).
Result<xaf_routes::Upload> take_upload(RequestContext& ctx, std::string boundary) {
  http::Request& request = ctx.request();
  return xaf_routes::read_upload(std::move(request.body), request.body_over_limit, std::move(boundary));
}

// POST /peek?company_id=: {"fiscal_year","company_name","start_date","end_date","transactions",
// "ledger_accounts","relations","encoding_fallback"} of the uploaded file, and "already_imported":
// the import of the company that importing the file there would be refused for, or null.
Reply peek_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafPeekQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto slot = TRY(ctx.enter_costly_parse(scopes::kXafPeek));
  auto upload = TRY(take_upload(ctx, std::move(boundary)));
  return json_response(TRY(xaf::peek_audit_file(ctx.pool(), company, upload.sha256, upload.bytes)));
}

// POST /import?company_id=&opening_balance_mode=: the uploaded file booked into the company, all
// of it or (on any failure) nothing. A blank company id is refused before anything is read; a
// file imported before, 409 "error.xaf.already_imported" naming that import.
Reply import_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafImportQuery>());
  std::string wanted = query.company_id.value_or("default");
  if (is_blank(wanted)) return fail(validation_error("error.company.id_required"));
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  auto company = TRY(ctx.require_exact_company_access(wanted));
  xaf::ImportRequest request{company, std::move(query.opening_balance_mode), false};
  if (!TRY(storage::company_exists(ctx.pool(), company))) {
    TRY(ctx.require_global_permission(kCreateCompanyKey));
    request.may_create_company = true;
  }
  auto slot = TRY(ctx.enter_costly_parse(scopes::kXafImport));
  auto upload = TRY(take_upload(ctx, std::move(boundary)));
  request.sha256 = std::move(upload.sha256);
  request.file_name = std::move(upload.file_name);
  return json_response(TRY(xaf::import_audit_file(ctx.storage(), upload.bytes, request)));
}

}  // namespace

void mount_xaf(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
