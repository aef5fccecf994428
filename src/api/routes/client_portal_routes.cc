// The client portal under /api/v1/client.
//
// Who may do what, in the company the query names ("default" when it names none, an empty name
// kept as sent): the two reads need "client.view" through the caller's groups of that company;
// marking a booking private needs "client.tag_private" or "booking.update", uploading needs
// "client.upload" (installation administrators hold both). Every route also holds the caller to
// the companies they reach, so a client sees only the companies they are listed for.
#include "api/routes/mounts.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/client_portal/client_portal_render.h"
#include "collaboration/client_upload.h"
#include "collaboration/portal_store.h"
#include "core/log.h"
#include "http/multipart.h"
#include "json/record.h"
#include "storage/audit_log.h"
#include "storage/debit_totals.h"

namespace mendavor::api {

// The query of the booking list; the handler applies the defaults and clamps.
struct ClientTransactionsQuery {
  std::optional<std::string> company_id;
  std::optional<std::uint32_t> page;
  std::optional<std::uint32_t> per_page;
  std::optional<std::string> filter;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ClientTransactionsQuery);

constexpr FieldDef<api::ClientTransactionsQuery> kClientTransactionsQueryFields[] = {
    field<&api::ClientTransactionsQuery::company_id>("company_id", Presence::Optional),
    field<&api::ClientTransactionsQuery::page>("page", Presence::Optional),
    field<&api::ClientTransactionsQuery::per_page>("per_page", Presence::Optional),
    field<&api::ClientTransactionsQuery::filter>("filter", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::ClientTransactionsQuery, kClientTransactionsQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {

namespace client_portal = collaboration::client_portal;

namespace {

using client_portal::PortalBooking;

Reply get_client_dashboard(RequestContext& ctx);
Reply list_client_transactions(RequestContext& ctx);
Reply toggle_transaction_private(RequestContext& ctx);
Reply upload_client_documents(RequestContext& ctx);

constexpr http::BodyLimit kUploadLimit{client_portal::kMaxClientUploadBody, http::BodyLimit::Exceeded::reject};

const Route kRoutes[] = {
    {"GET", "/dashboard", get_client_dashboard},
    {"GET", "/transactions", list_client_transactions},
    {"POST", "/transactions/{id}/toggle-private", toggle_transaction_private,
     or_key_in_company(key_in_company("client.tag_private"), "booking.update")},
    {"POST", "/upload", upload_client_documents, key_in_company("client.upload"), kUploadLimit},
};

constexpr std::string_view kLogTarget = "mendavor::api::client_portal";
constexpr std::uint32_t kDefaultPerPage = 50;

// The company a portal request names: as sent, "default" when absent.
std::string named_company(const std::optional<std::string>& company_id) {
  return company_id.value_or("default");
}

// The portal's read access: "client.view" through the caller's groups of the company, and the
// company among those the caller reaches.
Result<std::string> require_portal_view(const RequestContext& ctx, const std::optional<std::string>& company_id) {
  std::string company = named_company(company_id);
  TRY(ctx.require_permission(company, "client.view"));
  TRY(ctx.require_exact_company_access(company));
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
    log::at(log::Level::warn, kLogTarget, "client dashboard: the latest bookings of {} failed: {}", company,
            latest.error().message());
  }
  return json_text_response(
      client_portal_render::dashboard_json(counts, latest ? *latest : std::vector<PortalBooking>{}));
}

// GET /transactions: {items, total, page, per_page}; each row with the sum of its Debit lines.
Reply list_client_transactions(RequestContext& ctx) {
  auto query = TRY(ctx.query<ClientTransactionsQuery>());
  auto company = TRY(require_portal_view(ctx, query.company_id));
  const std::uint32_t per_page =
      std::clamp<std::uint32_t>(query.per_page.value_or(kDefaultPerPage), 1, client_portal::kMaxPageSize);
  const std::uint32_t page = std::max<std::uint32_t>(query.page.value_or(1), 1);
  const std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * per_page;
  const auto filter = client_portal::privacy_filter(query.filter);

  auto total = client_portal::count_bookings(ctx.pool(), company, filter);
  if (!total) log::at(log::Level::warn, kLogTarget, "client bookings: counting failed: {}", total.error().message());
  auto items = TRY(client_portal::list_bookings(ctx.pool(), company, filter, per_page, offset));
  std::vector<std::int64_t> ids;
  ids.reserve(items.size());
  for (const PortalBooking& booking : items) ids.push_back(booking.id);
  auto totals = storage::debit_totals(ctx.pool(), company, ids);
  if (!totals)
    log::at(log::Level::warn, kLogTarget, "client bookings: debit totals failed: {}", totals.error().message());

  return json_text_response(client_portal_render::transactions_json(
      items, totals ? *totals : std::unordered_map<std::int64_t, Decimal>{}, total.value_or(0), page, per_page));
}

// POST /transactions/{id}/toggle-private: flips the mark and answers the new one. Nothing else
// of the booking is looked at: a closed period or a review status does not stop it.
Reply toggle_transaction_private(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_exact_company_access(named_company(query.company_id)));
  auto marked = TRY(client_portal::toggle_private(ctx.pool(), company, id));
  if (!marked) return fail(DomainError::not_found("transaction", std::to_string(id)));
  return json_text_response(client_portal_render::private_mark_json(id, *marked));
}

// POST /upload: every non-empty part of the form, whatever its name, becomes one pending message
// with its file in the company's receipt intake queue. Each file is stored on its own: a later
// failure (a part too large, a broken body, a failing insert) leaves the files stored before it
// in the queue and writes no audit entry.
Reply upload_client_documents(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = http::multipart_boundary(ctx.request().header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  if (ctx.request().body_over_limit) return std::unexpected(body_too_large());
  auto company = TRY(ctx.require_exact_company_access(named_company(query.company_id)));
  TRY(ctx.limit_operation(scopes::kClientUpload));
  const std::string sender = session_user_id(ctx.request()).value_or("client");

  std::vector<client_portal_render::UploadedFile> stored;
  http::MultipartReader reader(ctx.request().body, std::move(*boundary));
  while (auto part = reader.next()) {
    const std::string filename = part->filename && !part->filename->empty() ? *part->filename : "upload.bin";
    const std::string content_type = part->content_type.value_or("application/octet-stream");
    if (part->body.empty()) continue;
    if (part->body.size() > client_portal::kMaxClientFileBytes) {
      return fail(DomainError::validation("error.client.upload_too_large"));
    }
    auto id = TRY(client_portal::store_client_file(ctx.pool(), company, sender, {filename, content_type, part->body},
                                                   clock::now()));
    stored.push_back({id, filename, part->body.size()});
  }
  if (reader.failed()) {
    return fail(DomainError::import_error((reader.failed_in_content() ? "read: " : "Upload error: ") + reader.error()));
  }
  if (stored.empty()) return fail(DomainError::validation("error.client.no_files"));
  insert_audit_log(ctx.pool(), company, "client_upload", "mailbox", sender, "count=" + std::to_string(stored.size()));

  return json_text_response(client_portal_render::uploaded_json(stored));
}

}  // namespace

void mount_client_portal(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
