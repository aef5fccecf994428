// The routes of the exports module. All but one are reads: each checks that the caller reaches
// the company it exports (the company named by `company_id`, "default" when absent, as sent); the
// exchange rates and currencies are the same for every company and name none. The full export is
// counted against the operation limit (scope "full_export"); a query that cannot be read is
// refused before that, so it costs no attempt. The one POST mails the accountant bundle and,
// since it hands the books out as an export does, needs report.export in the company.
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/email_routes.h"
#include "exports/accountant_bundle.h"
#include "exports/bundle_mail.h"
#include "exports/export_archive.h"
#include "exports/export_csv.h"
#include "exports/full_export.h"
#include "http/spool_file.h"
#include "json/record.h"
#include "mail/send_email.h"
#include "settings/setting_keys.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::exports_routes {

struct AccountantBundleQuery {
  std::optional<std::string> company_id;    // absent: "default"
  std::int32_t year = 0;                    // required
  std::optional<bool> include_attachments;  // absent: true
};

// `year` is required; `to` and `message` may be null; `include_attachments` is true when absent
// and refuses null.
struct EmailBundleBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  exports::BundleMailRequest mail;
};

}  // namespace mendavor::api::exports_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::exports_routes::AccountantBundleQuery);

constexpr FieldDef<api::exports_routes::AccountantBundleQuery> kAccountantBundleQueryFields[] = {
    field<&api::exports_routes::AccountantBundleQuery::company_id>("company_id", Presence::Optional),
    field<&api::exports_routes::AccountantBundleQuery::year>("year"),
    field<&api::exports_routes::AccountantBundleQuery::include_attachments>("include_attachments", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::exports_routes::AccountantBundleQuery, kAccountantBundleQueryFields)

MENDAVOR_JSON_RECORD(api::exports_routes::EmailBundleBody);

constexpr FieldDef<api::exports_routes::EmailBundleBody> kEmailBundleBodyFields[] = {
    field<&api::exports_routes::EmailBundleBody::company_id>("company_id", Presence::Optional),
    field_in<&api::exports_routes::EmailBundleBody::mail, &exports::BundleMailRequest::year>("year"),
    field_in<&api::exports_routes::EmailBundleBody::mail, &exports::BundleMailRequest::to>("to", Presence::Optional),
    field_in<&api::exports_routes::EmailBundleBody::mail, &exports::BundleMailRequest::message>("message",
                                                                                                Presence::Optional),
    defaulting_to(
        field_in<&api::exports_routes::EmailBundleBody::mail, &exports::BundleMailRequest::include_attachments>(
            "include_attachments", Presence::Defaulted),
        [](api::exports_routes::EmailBundleBody& body) { body.mail.include_attachments = true; }),
};
MENDAVOR_JSON_FIELDS(api::exports_routes::EmailBundleBody, kEmailBundleBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using exports_routes::AccountantBundleQuery;
using exports_routes::EmailBundleBody;

template <const exports::CsvExport* File>
Reply csv_export(RequestContext& ctx);
Reply export_accountant_bundle(RequestContext& ctx);
Reply email_accountant_bundle(RequestContext& ctx);
Reply build_full_export_zip(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/accountant", export_accountant_bundle},
    {"POST", "/accountant/email", email_accountant_bundle, key_in_company("report.export")},
    {"GET", "/full", build_full_export_zip},
    {"GET", "/csv/relations", csv_export<&exports::kRelationsCsv>},
    {"GET", "/csv/vat-codes", csv_export<&exports::kVatCodesCsv>},
    {"GET", "/csv/templates", csv_export<&exports::kTemplatesCsv>},
    {"GET", "/csv/exchange-rates", csv_export<&exports::kExchangeRatesCsv>},
    {"GET", "/csv/currencies", csv_export<&exports::kCurrenciesCsv>},
    {"GET", "/csv/periods", csv_export<&exports::kPeriodsCsv>},
};

// A file for download under its attachment name.
http::Response download(std::string_view content_type, std::string_view file_name, std::string bytes) {
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", std::string(content_type));
  response.headers.set("content-disposition", exports::attachment_disposition(file_name));
  response.body = std::move(bytes);
  return response;
}

// An archive too large to hold, sent from the temporary file it was written to.
Reply spooled_download(std::string_view content_type, std::string_view file_name, http::SpoolFile file) {
  http::Response response = download(content_type, file_name, {});
  response.stream = TRY(std::move(file).into_stream());
  return response;
}

// One CSV file; the company from the query for the company-scoped ones.
template <const exports::CsvExport* File>
Reply csv_export(RequestContext& ctx) {
  std::string company;
  if (exports::is_company_scoped(*File)) {
    auto query = TRY(ctx.query<CompanyQuery>());
    company = TRY(ctx.require_sent_company_access(query.company_id));
  }
  // The byte-order mark EF BB BF lets spreadsheet programs read the file as UTF-8.
  return download("text/csv; charset=utf-8", exports::csv_file_name(*File),
                  "\xEF\xBB\xBF" + TRY(exports::build_csv(ctx.pool(), *File, company)));
}

// GET /accountant?company_id=&year=&include_attachments=: the bundle of one fiscal year.
Reply export_accountant_bundle(RequestContext& ctx) {
  auto query = TRY(ctx.query<AccountantBundleQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto file = TRY(http::SpoolFile::create());
  TRY(exports::write_accountant_zip(ctx.storage(), company, query.year, query.include_attachments.value_or(true),
                                    [&](std::string_view bytes) { return file.write(bytes); }));
  return spooled_download("application/zip", exports::accountant_bundle_file_name(company, query.year),
                          std::move(file));
}

// POST /accountant/email {company_id?, year, to?, message?, include_attachments?}: the bundle of
// one fiscal year mailed as an attachment, to `to` or else the setting accountant_email.
Reply email_accountant_bundle(RequestContext& ctx) {
  auto body = TRY(ctx.body<EmailBundleBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto mail = TRY(exports::prepare_bundle_mail(ctx.storage(), company, body.mail));
  auto slot = TRY(ctx.enter_peer_call());
  auto sent =
      mail::send_email_with_attachment(ctx.pool(), *TRY(ctx.master_key()), mail.to, mail.text.subject, mail.text.body,
                                       mail.bundle.file_name, "application/zip", mail.bundle.bytes);
  if (!sent) return fail(email_send_failed(sent.error()));
  return object_response({{"status", "sent"},
                          {"to", mail.to},
                          {"filename", mail.bundle.file_name},
                          {"size_bytes", static_cast<std::int64_t>(mail.bundle.bytes.size())}});
}

// GET /full?company_id=: everything of one company.
Reply build_full_export_zip(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  TRY(ctx.limit_operation(scopes::kFullExport));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto file = TRY(http::SpoolFile::create());
  TRY(exports::write_full_export(ctx.pool(), company, settings::secret_setting_keys(),
                                 [&](std::string_view bytes) { return file.write(bytes); }));
  return spooled_download("application/zip", exports::full_export_file_name(company), std::move(file));
}

}  // namespace

void mount_exports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
