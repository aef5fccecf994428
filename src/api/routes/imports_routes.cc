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
#include "api/routes/imports/csv_upload.h"
#include "api/routes/imports/import_records.h"
#include "http/multipart.h"
#include "imports/csv_importers.h"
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

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using import_routes::ImportQuery;
using imports::CsvImporter;

Reply import_relations_csv(RequestContext& ctx);
Reply import_vat_codes_csv(RequestContext& ctx);
Reply import_exchange_rates_csv(RequestContext& ctx);
Reply import_currencies_csv(RequestContext& ctx);

constexpr std::string_view kSharedTablesKey = "admin.settings";

const Route kRoutes[] = {
    {"POST", "/csv/relations", import_relations_csv, key_in_company("relations.manage")},
    {"POST", "/csv/vat-codes", import_vat_codes_csv, key_in_company("ledger.manage")},
    {"POST", "/csv/exchange-rates", import_exchange_rates_csv, key_in_default(kSharedTablesKey)},
    {"POST", "/csv/currencies", import_currencies_csv, key_in_default(kSharedTablesKey)},
};

// The multipart boundary of the request; refused in plain text as the transport would when the
// body is no multipart form or is over its limit.
ReadResult<std::string> form_boundary(const http::Request& request) {
  if (request.body_over_limit) return std::unexpected(body_too_large());
  auto boundary = http::multipart_boundary(request.header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  return std::move(*boundary);
}

// Reads the file, runs the importer for `company` ("" for the shared tables) and answers.
Reply run_import(RequestContext& ctx, std::string boundary, const CsvImporter& importer, std::string_view company,
                 bool dry_run) {
  auto rows = TRY(import_routes::read_csv_upload(ctx.request().body, std::move(boundary)));
  return json_response(TRY(imports::run_csv_import(ctx.pool(), rows, importer, company, dry_run)));
}

Reply import_company_data(RequestContext& ctx, const CsvImporter& importer) {
  auto query = TRY(ctx.query<ImportQuery>());
  auto boundary = TRY(form_boundary(ctx.request()));
  auto company = TRY(ctx.require_company_access(query.company_id));
  return run_import(ctx, std::move(boundary), importer, company, query.dry_run);
}

Reply import_shared_data(RequestContext& ctx, const CsvImporter& importer) {
  auto query = TRY(ctx.query<ImportQuery>());
  auto boundary = TRY(form_boundary(ctx.request()));
  TRY(ctx.require_global_permission(kSharedTablesKey));
  // The shared tables are administered through company `default`; the audit row names it, not
  // the ignored (perhaps unknown) company of the query.
  note_acted_company(ctx.request(), "default");
  return run_import(ctx, std::move(boundary), importer, "", query.dry_run);
}

// POST /csv/relations: into the relations of the company acted on.
Reply import_relations_csv(RequestContext& ctx) {
  return import_company_data(ctx, imports::relations_importer());
}

// POST /csv/vat-codes: into the VAT codes of the company acted on.
Reply import_vat_codes_csv(RequestContext& ctx) {
  return import_company_data(ctx, imports::vat_codes_importer());
}

// POST /csv/exchange-rates: into the shared exchange rates.
Reply import_exchange_rates_csv(RequestContext& ctx) {
  return import_shared_data(ctx, imports::exchange_rates_importer());
}

// POST /csv/currencies: into the shared currencies.
Reply import_currencies_csv(RequestContext& ctx) {
  return import_shared_data(ctx, imports::currencies_importer());
}

}  // namespace

void mount_imports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
