// The routes of the bank module under /api/v1/bank. The import and the dismissal change a
// company's inbox and need `bank.import` there; booking staged lines also makes bookings, so it
// needs `booking.create` in the company as well. The CSV profiles are shared by every company, so
// saving or deleting one needs an installation administrator (`admin.settings` in `default`).
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/parse_gate.h"
#include "api/permissions.h"
#include "api/rate_limiter.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/bank/bank_records.h"
#include "api/routes/bank/match_records.h"
#include "api/routes/bank/statement_upload.h"
#include "api/routes/journals_routes.h"
#include "bank/bank_profiles.h"
#include "bank/book_staged.h"
#include "bank/open_items.h"
#include "bank/staging_store.h"
#include "bank/statement_file.h"
#include "core/paging.h"
#include "http/multipart.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using namespace bank_routes;

Reply parse_bank_statement(RequestContext& ctx);
Reply list_profiles(RequestContext& ctx);
Reply save_profile(RequestContext& ctx);
Reply delete_profile(RequestContext& ctx);
Reply list_staging(RequestContext& ctx);
Reply count_staging(RequestContext& ctx);
Reply dismiss_staging(RequestContext& ctx);
Reply book_staged_lines(RequestContext& ctx);
Reply open_items(RequestContext& ctx);
Reply open_items_summary(RequestContext& ctx);

constexpr Permission kImport = key_in_company("bank.import");
constexpr Permission kSharedProfiles = key_in_default("admin.settings");
// A statement of 32 MiB with room for its multipart framing; a larger body is refused with 413.
constexpr http::BodyLimit kStatementLimit{32 * 1024 * 1024, http::BodyLimit::Exceeded::reject};

const Route kRoutes[] = {
    {"POST", "/parse", parse_bank_statement, kImport, kStatementLimit},
    {"GET", "/profiles", list_profiles},
    {"POST", "/profiles", save_profile, kSharedProfiles},
    {"DELETE", "/profiles/delete", delete_profile, kSharedProfiles},
    {"GET", "/staging", list_staging},
    {"GET", "/staging/count", count_staging},
    {"POST", "/staging/dismiss", dismiss_staging, kImport},
    {"POST", "/book", book_staged_lines, kImport},
    {"GET", "/open-items", open_items},
    {"GET", "/open-items/summary", open_items_summary},
};

// POST /parse: the whole parsed file with its suggestions. Every entry is staged in one commit
// (a line staged before is skipped); a reader's fault or a failing insert stages nothing.
Reply parse_bank_statement(RequestContext& ctx) {
  auto query = TRY(ctx.query<ParseQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto slot = TRY(ctx.enter_costly_parse(scopes::kBankParse));
  // The request's body becomes the file: nothing reads it after this handler.
  auto upload = TRY(read_statement_upload(std::move(ctx.request().body), std::move(boundary)));
  auto file = TRY(bank::read_statement_file(ctx.pool(), query.format, upload.filename, std::move(upload.bytes),
                                            query.account_iban.value_or("")));
  TRY(bank::import_statement_file(ctx.pool(), company, file));
  return json_text_response(statement_file_json(file));
}

// GET /profiles: {"items":[...]}, built-in profiles first.
Reply list_profiles(RequestContext& ctx) {
  return items_response(TRY(bank::list_bank_profiles(ctx.pool())));
}

// POST /profiles: {"status":"saved","id":...}; replaces a user profile of the same id; 409
// "error.bank.builtin_readonly" for the id of a built-in profile, which stays.
Reply save_profile(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveProfileBody>());
  TRY(ctx.require_global_permission("admin.settings"));
  TRY(bank::save_bank_profile(ctx.pool(), body.profile));
  return change_status_answer("saved", body.profile.id);
}

// DELETE /profiles/delete?id=: {"status":"deleted"}; 404 for an unknown id; a built-in profile
// is refused with 409 "error.bank.builtin_readonly".
Reply delete_profile(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission("admin.settings"));
  TRY(bank::delete_bank_profile(ctx.pool(), query.id.value_or("")));
  return change_status_answer("deleted");
}

// GET /staging: {"items":[...]}, the company's unbooked lines, latest import first.
Reply list_staging(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return items_response(TRY(bank::list_staging_lines(ctx.pool(), company)));
}

// GET /staging/count: {"count":n}, the company's unbooked lines.
Reply count_staging(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto count = TRY(bank::count_staging_lines(ctx.pool(), company));
  return object_response({{"count", count}});
}

// POST /staging/dismiss: {"status":"dismissed","count":n,"failed":[{"id":7,"error":"not_found"}]},
// n the lines this request dismissed, failed the ids the company has no line for.
Reply dismiss_staging(RequestContext& ctx) {
  auto body = TRY(ctx.body<DismissBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto outcome = TRY(bank::dismiss_staging_lines(ctx.pool(), company, body.ids));
  json::Value failed = json::Value::array();
  for (std::int64_t id : outcome.not_found) {
    failed.push_back(json::Value(json::Value::Object{{"id", id}, {"error", "not_found"}}));
  }
  return object_response({{"status", "dismissed"}, {"count", outcome.dismissed}, {"failed", std::move(failed)}});
}

// POST /book: {"status":"booked","count":n}, n the bookings this request stored; 409 with nothing
// booked when an entry's staged line is booked already, unless `force=true`. The entries before a
// failing one stay booked.
Reply book_staged_lines(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<bank::BookRequest>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(require_key_in_company(ctx.state(), ctx.request(), company, "booking.create"));
  auto booked = TRY(bank::book_staged_lines(ctx.pool(), company, body, query.force, approval_requester(ctx)));
  return json_response(with_approval_failures(
      json::Value(json::Value::Object{{"status", "booked"}, {"count", booked.count}}), booked.approval_failures));
}

// GET /open-items: {"kind":...,"count":n,"items":[...],"page":p,"per_page":k}, one page of the
// n items.
Reply open_items(RequestContext& ctx) {
  auto query = TRY(ctx.query<OpenItemsQuery>());
  const ListPage page{TRY(checked_page_number(query.page)),
                      TRY(checked_page_size(query.per_page, kOpenItemsPerPage, "per_page"))};
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::size_t offset = static_cast<std::size_t>(page.page - 1) * page.per_page;
  auto listed =
      TRY(bank::list_open_items_page(ctx.pool(), company, TRY(open_items_filter(query)), offset, page.per_page));
  return json_text_response(open_items_json(TRY(open_items_kind(query)), listed.count, listed.rows, page));
}

// GET /open-items/summary: {"items":[...],"count":n,"page":p,"per_page":k}, one page of the n
// relations, largest open total first.
Reply open_items_summary(RequestContext& ctx) {
  auto query = TRY(ctx.query<OpenItemsQuery>());
  const ListPage page{TRY(checked_page_number(query.page)),
                      TRY(checked_page_size(query.per_page, kOpenItemsPerPage, "per_page"))};
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto relations = TRY(bank::summarize_open_items(ctx.pool(), company, TRY(open_items_filter(query))));
  const std::size_t count = relations.size();
  return list_answer({}, "items", rows_of_page(std::move(relations), page),
                     {{"count", static_cast<std::int64_t>(count)}, {"page", page.page}, {"per_page", page.per_page}});
}

}  // namespace

void mount_bank(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
