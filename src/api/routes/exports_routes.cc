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
#include "json/record.h"
#include "mail/send_email.h"
#include "settings/setting_keys.h"
#include "storage/settings.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::exports_routes {

struct AccountantBundleQuery {
  std::optional<std::string> company_id;    // absent: "default"
  std::int32_t year = 0;                    // required
  std::optional<bool> include_attachments;  // absent: true
};

struct EmailBundleBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::int32_t year = 0;                  // required
  std::optional<std::string> to;          // absent, null or "": the setting accountant_email
  std::optional<std::string> message;     // absent, null or blank: the fixed text
  bool include_attachments = true;        // absent: true; null is refused
};

}  // namespace mendavor::api::exports_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::exports_routes::AccountantBundleQuery);

const RecordDesc<api::exports_routes::AccountantBundleQuery>&
Codec<api::exports_routes::AccountantBundleQuery>::desc() {
  using api::exports_routes::AccountantBundleQuery;
  static constexpr FieldDef<AccountantBundleQuery> kFields[] = {
      field<&AccountantBundleQuery::company_id>("company_id", Presence::Optional),
      field<&AccountantBundleQuery::year>("year"),
      field<&AccountantBundleQuery::include_attachments>("include_attachments", Presence::Optional),
  };
  static constexpr RecordDesc<AccountantBundleQuery> kDesc{"AccountantBundleQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::exports_routes::AccountantBundleQuery)

MENDAVOR_JSON_RECORD(api::exports_routes::EmailBundleBody);

constexpr FieldDef<api::exports_routes::EmailBundleBody> kEmailBundleBodyFields[] = {
    field<&api::exports_routes::EmailBundleBody::company_id>("company_id", Presence::Optional),
    field<&api::exports_routes::EmailBundleBody::year>("year"),
    field<&api::exports_routes::EmailBundleBody::to>("to", Presence::Optional),
    field<&api::exports_routes::EmailBundleBody::message>("message", Presence::Optional),
    defaulting_to(
        field<&api::exports_routes::EmailBundleBody::include_attachments>("include_attachments", Presence::Defaulted),
        [](api::exports_routes::EmailBundleBody& body) { body.include_attachments = true; }),
};
MENDAVOR_JSON_FIELDS(api::exports_routes::EmailBundleBody, kEmailBundleBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using exports_routes::AccountantBundleQuery;
using exports_routes::EmailBundleBody;

Reply export_relations_csv(RequestContext& ctx);
Reply export_vat_codes_csv(RequestContext& ctx);
Reply export_templates_csv(RequestContext& ctx);
Reply export_exchange_rates_csv(RequestContext& ctx);
Reply export_currencies_csv(RequestContext& ctx);
Reply export_periods_csv(RequestContext& ctx);
Reply export_accountant_bundle(RequestContext& ctx);
Reply email_accountant_bundle(RequestContext& ctx);
Reply build_full_export_zip(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/accountant", export_accountant_bundle},
    {"POST", "/accountant/email", email_accountant_bundle, key_in_company("report.export")},
    {"GET", "/full", build_full_export_zip},
    {"GET", "/csv/relations", export_relations_csv},
    {"GET", "/csv/vat-codes", export_vat_codes_csv},
    {"GET", "/csv/templates", export_templates_csv},
    {"GET", "/csv/exchange-rates", export_exchange_rates_csv},
    {"GET", "/csv/currencies", export_currencies_csv},
    {"GET", "/csv/periods", export_periods_csv},
};

http::Response zip_response(std::string_view file_name, std::string bytes) {
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/zip");
  response.headers.set("content-disposition", exports::attachment_disposition(file_name));
  response.body = std::move(bytes);
  return response;
}

// The download of a CSV file: "text/csv; charset=utf-8", the attachment name, the byte-order mark
// EF BB BF and `body`.
http::Response csv_response(std::string_view file_name, std::string body) {
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "text/csv; charset=utf-8");
  response.headers.set("content-disposition", exports::attachment_disposition(file_name));
  response.body.reserve(body.size() + 3);
  response.body = "\xEF\xBB\xBF";
  response.body += body;
  return response;
}

// One CSV file; the company from the query for the company-scoped ones.
Reply csv_export(RequestContext& ctx, const exports::CsvExport& file) {
  std::string company;
  if (exports::is_company_scoped(file)) {
    auto query = TRY(ctx.query<CompanyQuery>());
    company = TRY(ctx.require_sent_company_access(query.company_id));
  }
  auto body = TRY(exports::build_csv(ctx.pool(), file, company));
  return csv_response(exports::csv_file_name(file), std::move(body));
}

Reply export_relations_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kRelationsCsv);
}
Reply export_vat_codes_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kVatCodesCsv);
}
Reply export_templates_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kTemplatesCsv);
}
Reply export_exchange_rates_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kExchangeRatesCsv);
}
Reply export_currencies_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kCurrenciesCsv);
}
Reply export_periods_csv(RequestContext& ctx) {
  return csv_export(ctx, exports::kPeriodsCsv);
}

// GET /accountant?company_id=&year=&include_attachments=: the bundle of one fiscal year.
Reply export_accountant_bundle(RequestContext& ctx) {
  auto query = TRY(ctx.query<AccountantBundleQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto bundle =
      TRY(exports::build_accountant_zip(ctx.storage(), company, query.year, query.include_attachments.value_or(true)));
  return zip_response(bundle.file_name, std::move(bundle.bytes));
}

// POST /accountant/email {company_id?, year, to?, message?, include_attachments?}: the bundle of
// one fiscal year mailed as an attachment, to `to` or else the setting accountant_email.
Reply email_accountant_bundle(RequestContext& ctx) {
  auto body = TRY(ctx.body<EmailBundleBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  std::string to = body.to.value_or("");
  if (to.empty()) to = storage::get_setting(ctx.pool(), company, "accountant_email", "");
  if (to.empty()) return fail(validation_error("error.accountant_email_missing"));
  auto bundle = TRY(exports::build_accountant_zip(ctx.storage(), company, body.year, body.include_attachments));
  const std::string company_name = storage::get_setting(ctx.pool(), company, "company_name", company);
  const mail::MailText text = exports::bundle_mail_text(body.year, company_name, body.message);
  auto sent = mail::send_email_with_attachment(ctx.pool(), *TRY(ctx.master_key()), to, text.subject, text.body,
                                               bundle.file_name, "application/zip", bundle.bytes);
  if (!sent) return fail(email_send_failed(sent.error()));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "sent");
  w.string_member("to", to);
  w.string_member("filename", bundle.file_name);
  w.key("size_bytes");
  w.integer(static_cast<std::int64_t>(bundle.bytes.size()));
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /full?company_id=: everything of one company.
Reply build_full_export_zip(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  TRY(ctx.limit_operation(scopes::kFullExport));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto archive = TRY(exports::build_full_export(ctx.pool(), company, settings::secret_setting_keys()));
  return zip_response(archive.file_name, std::move(archive.bytes));
}

}  // namespace

void mount_exports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
