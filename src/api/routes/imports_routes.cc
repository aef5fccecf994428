// The routes of the CSV imports under /api/v1/imports. Each takes a multipart form whose part
// "file" holds the CSV text, and the query `company_id` and `dry_run`; each answers the counts of
// the import (imports/import_procedure.h).
//
// Relations and VAT codes are the company's: `relations.manage` and `ledger.manage` in the company
// acted on. Exchange rates and currencies are shared by every company, so only an installation
// administrator imports them (`admin.settings` in `default`); their `company_id` is read and
// ignored. Bodies keep the 2 MiB limit of every route (413 beyond it).
#include "api/routes/mounts.h"

#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "http/multipart.h"
#include "imports/csv_importers.h"
#include "imports/csv_rows.h"
#include "imports/import_procedure.h"
#include "json/record.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::import_routes {

struct ImportQuery {
  std::optional<std::string> company_id;
  bool dry_run = false;  // exactly "true" or "false"; absent: false
};

}  // namespace mendavor::api::import_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::import_routes::ImportQuery);

constexpr FieldDef<api::import_routes::ImportQuery> kImportQueryFields[] = {
    field<&api::import_routes::ImportQuery::company_id>("company_id", Presence::Optional),
    field<&api::import_routes::ImportQuery::dry_run>("dry_run", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(api::import_routes::ImportQuery, kImportQueryFields)

// The answer: {"imported":n,"created":n,"updated":n,"skipped":n,"errors":[{"row":n,"message":"..."}],
// "repeated":[{"row":n,"message":"..."}],"dry_run":b}; imported = created + updated.
MENDAVOR_JSON_RECORD(imports::ImportError);
MENDAVOR_JSON_RECORD(imports::ImportResult);

constexpr FieldDef<imports::ImportError> kImportErrorFields[] = {
    field<&imports::ImportError::row>("row"),
    field<&imports::ImportError::message>("message"),
};
MENDAVOR_JSON_FIELDS(imports::ImportError, kImportErrorFields)

constexpr FieldDef<imports::ImportResult> kImportResultFields[] = {
    field<&imports::ImportResult::imported>("imported"), field<&imports::ImportResult::created>("created"),
    field<&imports::ImportResult::updated>("updated"),   field<&imports::ImportResult::skipped>("skipped"),
    field<&imports::ImportResult::errors>("errors"),     field<&imports::ImportResult::repeated>("repeated"),
    field<&imports::ImportResult::dry_run>("dry_run"),
};
MENDAVOR_JSON_FIELDS(imports::ImportResult, kImportResultFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using import_routes::ImportQuery;
using imports::CsvImporter;

// Into the table of the company acted on (relations, VAT codes).
template <const CsvImporter& (*Importer)()>
Reply import_company_data(RequestContext& ctx);
// Into a table shared by every company (exchange rates, currencies).
template <const CsvImporter& (*Importer)()>
Reply import_shared_data(RequestContext& ctx);

constexpr std::string_view kSharedTablesKey = "admin.settings";

const Route kRoutes[] = {
    {"POST", "/csv/relations", import_company_data<imports::relations_importer>, key_in_company("relations.manage")},
    {"POST", "/csv/vat-codes", import_company_data<imports::vat_codes_importer>, key_in_company("ledger.manage")},
    {"POST", "/csv/exchange-rates", import_shared_data<imports::exchange_rates_importer>,
     key_in_default(kSharedTablesKey)},
    {"POST", "/csv/currencies", import_shared_data<imports::currencies_importer>, key_in_default(kSharedTablesKey)},
};

// The multipart boundary of the request; refused in plain text as the transport would when the
// body is no multipart form or is over its limit.
ReadResult<std::string> form_boundary(const http::Request& request) {
  if (request.body_over_limit) return std::unexpected(body_too_large());
  return read_form_boundary(request.header("content-type"));
}

// The rows (read_csv_text) of the first part whose name is exactly "file"; parts after it are not
// looked at. Failure: Validation "error.no_csv_uploaded" when no part is named "file", "multipart:
// {reason}" when the body breaks off or is malformed before that part.
Result<imports::CsvRows> read_csv_upload(std::string_view body, std::string boundary) {
  std::optional<std::string_view> file;
  auto read = http::for_each_part(body, std::move(boundary), [&](const http::MultipartPart& part) {
    if (part.name != "file") return http::PartStep::read_on;
    file = part.body;
    return http::PartStep::stop;
  });
  if (file) return imports::read_csv_text(*file);
  if (!read) return fail(DomainError::validation("multipart: " + read.error().error));
  return fail(DomainError::validation("error.no_csv_uploaded"));
}

// Reads the file, runs the importer for `company` ("" for the shared tables) and answers.
Reply run_import(RequestContext& ctx, std::string boundary, const CsvImporter& importer, std::string_view company,
                 bool dry_run) {
  auto rows = TRY(read_csv_upload(ctx.request().body, std::move(boundary)));
  return json_response(TRY(imports::run_csv_import(ctx.pool(), rows, importer, company, dry_run)));
}

template <const CsvImporter& (*Importer)()>
Reply import_company_data(RequestContext& ctx) {
  auto query = TRY(ctx.query<ImportQuery>());
  auto boundary = TRY(form_boundary(ctx.request()));
  auto company = TRY(ctx.require_company_access(query.company_id));
  return run_import(ctx, std::move(boundary), Importer(), company, query.dry_run);
}

template <const CsvImporter& (*Importer)()>
Reply import_shared_data(RequestContext& ctx) {
  auto query = TRY(ctx.query<ImportQuery>());
  auto boundary = TRY(form_boundary(ctx.request()));
  TRY(ctx.require_global_permission(kSharedTablesKey));
  // The shared tables are administered through company `default`; the audit row names it, not
  // the ignored (perhaps unknown) company of the query.
  note_acted_company(ctx.request(), "default");
  return run_import(ctx, std::move(boundary), Importer(), "", query.dry_run);
}

}  // namespace

void mount_imports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
