// The client portal under /api/v1/client.
//
// Who may do what, in the company the query names ("default" when it names none, an empty name
// kept as sent): the two reads need "client.view" through the caller's groups of that company;
// marking a booking private needs "client.tag_private" or "booking.update", uploading needs
// "client.upload" (installation administrators hold both). Every route also holds the caller to
// the companies they reach, so a client sees only the companies they are listed for.
#include "api/routes/mounts.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/client_upload.h"
#include "collaboration/portal_store.h"
#include "core/log.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "http/multipart.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::api {

// The query of the booking list; the handler applies the defaults and clamps.
struct ClientTransactionsQuery {
  std::optional<std::string> company_id;
  std::optional<std::uint32_t> page;
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
  std::optional<std::string> filter;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ClientTransactionsQuery);
MENDAVOR_JSON_RECORD(collaboration::client_portal::PortalBooking);
MENDAVOR_JSON_RECORD(collaboration::client_portal::ListedBooking);
MENDAVOR_JSON_RECORD(collaboration::client_portal::UploadedFile);

constexpr FieldDef<api::ClientTransactionsQuery> kClientTransactionsQueryFields[] = {
    field<&api::ClientTransactionsQuery::company_id>("company_id", Presence::Optional),
    field<&api::ClientTransactionsQuery::page>("page", Presence::Optional),
    field<&api::ClientTransactionsQuery::per_page>("per_page", Presence::Optional),
    field<&api::ClientTransactionsQuery::filter>("filter", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::ClientTransactionsQuery, kClientTransactionsQueryFields)

using collaboration::client_portal::ListedBooking;
using collaboration::client_portal::PortalBooking;
using collaboration::client_portal::UploadedFile;

constexpr FieldDef<PortalBooking> kPortalBookingFields[] = {
    field<&PortalBooking::id>("id"),
    field<&PortalBooking::date>("date"),
    field<&PortalBooking::journal_id>("journal_id"),
    field<&PortalBooking::description>("description"),
    field<&PortalBooking::is_private>("is_private"),
};
MENDAVOR_JSON_FIELDS(PortalBooking, kPortalBookingFields)

namespace {

// The exact total as the nearest double, read from its decimal text: 121.00 -> 121.0.
double total_as_double(const Decimal& total) {
  const std::string text = total.to_string();
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The debit total goes out as a JSON number.
constexpr FieldDef<ListedBooking> debit_total_number() {
  FieldDef<ListedBooking> f = field<&ListedBooking::debit_total>("debit_total");
  f.write = [](Writer& w, const ListedBooking& row) { w.number(total_as_double(row.debit_total)); };
  return f;
}

}  // namespace

constexpr FieldDef<ListedBooking> kListedBookingFields[] = {
    field_in<&ListedBooking::booking, &PortalBooking::id>("id"),
    field_in<&ListedBooking::booking, &PortalBooking::date>("date"),
    field_in<&ListedBooking::booking, &PortalBooking::journal_id>("journal_id"),
    field_in<&ListedBooking::booking, &PortalBooking::description>("description"),
    field_in<&ListedBooking::booking, &PortalBooking::is_private>("is_private"),
    debit_total_number(),
};
MENDAVOR_JSON_FIELDS(ListedBooking, kListedBookingFields)

constexpr FieldDef<UploadedFile> kUploadedFileFields[] = {
    field<&UploadedFile::message_id>("message_id"),
    field<&UploadedFile::filename>("filename"),
    field<&UploadedFile::bytes>("bytes"),
};
MENDAVOR_JSON_FIELDS(UploadedFile, kUploadedFileFields)

}  // namespace mendavor::json

namespace mendavor::api {

namespace client_portal = collaboration::client_portal;

namespace {

using client_portal::PortalBooking;

Reply get_client_dashboard(RequestContext& ctx);
Reply list_client_transactions(RequestContext& ctx);
Reply toggle_transaction_private(RequestContext& ctx);
Reply upload_client_documents(RequestContext& ctx);

constexpr http::BodyLimit kClientUploadLimit{client_portal::kMaxClientUploadBody, http::BodyLimit::Exceeded::reject};

const Route kRoutes[] = {
    {"GET", "/dashboard", get_client_dashboard},
    {"GET", "/transactions", list_client_transactions},
    {"POST", "/transactions/{id}/toggle-private", toggle_transaction_private,
     or_key_in_company(key_in_company("client.tag_private"), "booking.update")},
    {"POST", "/upload", upload_client_documents, key_in_company("client.upload"), kClientUploadLimit},
};

constexpr std::string_view kPortalLogTarget = "mendavor::api::client_portal";
constexpr std::uint32_t kPortalPerPage = 50;

// The company a portal request names: as sent, "default" when absent.
std::string named_company(const std::optional<std::string>& company_id) {
  return company_id.value_or("default");
}

// The portal's read access: the company among those the caller reaches (a company that does not
// exist is not found for a caller who would reach it), and "client.view" through the caller's
// groups of it.
Result<std::string> require_portal_view(const RequestContext& ctx, const std::optional<std::string>& company_id) {
  std::string company = named_company(company_id);
  TRY(ctx.require_exact_company_access(company));
  TRY(ctx.require_permission(company, "client.view"));
  return company;
}

// GET /dashboard: the four counts and the ten latest bookings. Once access is granted it never
// fails: a failing count answers 0, failing latest bookings an empty list (both logged).
Reply get_client_dashboard(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(require_portal_view(ctx, query.company_id));
  const auto counts = client_portal::dashboard_counts(ctx.pool(), company);
  auto latest = client_portal::latest_bookings(ctx.pool(), company);
  if (!latest) {
    log::at(log::Level::warn, kPortalLogTarget, "client dashboard: the latest bookings of {} failed: {}", company,
            latest.error().message());
  }
  return list_answer({{"total_transactions", counts.total_transactions},
                      {"private_transactions", counts.private_transactions},
                      {"pending_uploads", counts.pending_uploads},
                      {"processed_uploads", counts.processed_uploads}},
                     "recent_transactions", latest ? *latest : std::vector<PortalBooking>{});
}

// GET /transactions: {items, total, page, per_page}; each row with the sum of its Debit lines; 400
// error.page_size for a per_page outside 1..1000.
Reply list_client_transactions(RequestContext& ctx) {
  auto query = TRY(ctx.query<ClientTransactionsQuery>());
  auto company = TRY(require_portal_view(ctx, query.company_id));
  const std::uint32_t per_page = TRY(checked_page_size(query.per_page, kPortalPerPage, "per_page"));
  const std::uint32_t page = std::max<std::uint32_t>(query.page.value_or(1), 1);
  auto listed = TRY(client_portal::booking_page(ctx.pool(), company,
                                                client_portal::privacy_filter(TRY(checked_optional_choice(
                                                    query.filter, "filter", {"all", "business", "private"}))),
                                                page, per_page));
  return list_answer({}, "items", listed.items, {{"total", listed.total}, {"page", page}, {"per_page", per_page}});
}

// POST /transactions/{id}/toggle-private: flips the mark and answers the new one. Nothing else
// of the booking is looked at: a closed period or a review status does not stop it.
Reply toggle_transaction_private(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_exact_company_access(named_company(query.company_id)));
  auto marked = TRY(client_portal::toggle_private(ctx.pool(), company, id));
  if (!marked) return fail(DomainError::not_found("transaction", std::to_string(id)));
  return object_response({{"status", "ok"}, {"id", id}, {"is_private", *marked}});
}

// POST /upload: every non-empty part of the form, whatever its name, becomes one pending message
// with its file in the company's receipt intake queue. Each file is stored on its own: a later
// failure (a part too large, a broken body, a failing insert) leaves the files stored before it
// in the queue and writes no audit entry.
Reply upload_client_documents(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  if (ctx.request().body_over_limit) return std::unexpected(body_too_large());
  auto company = TRY(ctx.require_exact_company_access(named_company(query.company_id)));
  TRY(ctx.limit_operation(scopes::kClientUpload));
  const std::string sender = session_user_id(ctx.request()).value_or("client");

  auto stored =
      TRY(client_portal::store_client_form(ctx.pool(), company, sender, ctx.request().body, std::move(boundary)));
  insert_audit_log(ctx.pool(), company, "client_upload", "mailbox", sender, "count=" + std::to_string(stored.size()));

  return list_answer({{"status", "uploaded"}}, "files", stored);
}

}  // namespace

void mount_client_portal(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
