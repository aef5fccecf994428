// The routes of the analysis dimensions, their values and the tags of booking lines. The company
// of a write is the body's `company_id`, else the query's, else "default", used exactly as sent;
// the reads take the query's. Changing and deleting a dimension or value answer 404 for an
// unknown id; untagging says whether the line had the tag.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/analysis/analysis_records.h"
#include "core/clock.h"
#include "dimensions/dimension_store.h"
#include "dimensions/entry_create.h"
#include "dimensions/line_tags.h"
#include "dimensions/value_store.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using namespace analysis_routes;

Reply list_dimensions(RequestContext& ctx);
Reply create_dimension(RequestContext& ctx);
Reply update_dimension(RequestContext& ctx);
Reply delete_dimension(RequestContext& ctx);
Reply list_values(RequestContext& ctx);
Reply create_value(RequestContext& ctx);
Reply update_value(RequestContext& ctx);
Reply delete_value(RequestContext& ctx);
Reply list_line_tags(RequestContext& ctx);
Reply list_transaction_tags(RequestContext& ctx);
Reply tag_line(RequestContext& ctx);
Reply tag_lines_batch(RequestContext& ctx);
Reply untag_line(RequestContext& ctx);
Reply value_usage(RequestContext& ctx);

// Tagging lines changes what the reports show per dimension, so it takes the key that manages
// the dimensions, like every other write here.
constexpr Permission kManage = key_in_company("analysis.manage");

const Route kRoutes[] = {
    {"GET", "/dimensions", list_dimensions},
    {"POST", "/dimensions", create_dimension, kManage},
    {"POST", "/dimensions/update", update_dimension, kManage},
    {"POST", "/dimensions/delete", delete_dimension, kManage},
    {"GET", "/values", list_values},
    {"POST", "/values", create_value, kManage},
    {"POST", "/values/update", update_value, kManage},
    {"POST", "/values/delete", delete_value, kManage},
    {"GET", "/lines", list_line_tags},
    {"GET", "/lines/by-transaction", list_transaction_tags},
    {"POST", "/lines/tag", tag_line, kManage},
    {"POST", "/lines/tag-batch", tag_lines_batch, kManage},
    {"POST", "/lines/untag", untag_line, kManage},
    {"GET", "/usage", value_usage},
};

// The company a write acts on, once the caller reaches it and holds the route's key there: the
// body's, else the query's, else "default". Handlers read the query before the body.
template <class Body>
Result<std::string> write_company(RequestContext& ctx, const CompanyQuery& query, const Body& body) {
  return ctx.require_sent_company_access(body.company_id ? body.company_id : query.company_id);
}

// The create of a dimension or value: {"id":...,"status":"created"}.
template <class Payload>
Reply create_entry(RequestContext& ctx, Result<std::string> (*create)(storage::Pool&, std::string_view, Payload)) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<Payload>());
  auto company = TRY(write_company(ctx, query, body));
  auto id = TRY(create(ctx.pool(), company, std::move(body)));
  return object_response({{"id", id}, {"status", "created"}});
}

// The change of a dimension or value, stamped now: {"status":"updated"}.
template <class Payload>
Reply update_entry(RequestContext& ctx,
                   Result<void> (*update)(storage::Pool&, std::string_view, const Payload&, std::string_view)) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<Payload>());
  auto company = TRY(write_company(ctx, query, body));
  TRY(update(ctx.pool(), company, body, clock::to_sql_datetime(clock::now())));
  return object_response({{"status", "updated"}});
}

// The delete of a dimension or value named by an IdPayload: {"status":"deleted"}.
Reply delete_entry(RequestContext& ctx, Result<void> (*remove)(storage::Pool&, std::string_view, std::string_view)) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<IdPayload>());
  auto company = TRY(write_company(ctx, query, body));
  TRY(remove(ctx.pool(), company, body.id));
  return object_response({{"status", "deleted"}});
}

// GET /dimensions: {"items":[...]}, by sort order and code, inactive ones too.
Reply list_dimensions(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(dimensions::list_dimensions(ctx.pool(), company)));
}

// POST /dimensions: {"id":"dim_...","status":"created"}.
Reply create_dimension(RequestContext& ctx) {
  return create_entry(ctx, dimensions::create_dimension);
}

// POST /dimensions/update: {"status":"updated"}; texts are stored as sent; 404 for an unknown id.
Reply update_dimension(RequestContext& ctx) {
  return update_entry(ctx, dimensions::update_dimension);
}

// POST /dimensions/delete: {"status":"deleted"}; its values go with it, a tag on a line stops it.
Reply delete_dimension(RequestContext& ctx) {
  return delete_entry(ctx, dimensions::delete_dimension);
}

// GET /values: {"items":[...]}, by code.
Reply list_values(RequestContext& ctx) {
  auto query = TRY(ctx.query<ValueListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const dimensions::ValueFilter filter{query.dimension_id ? std::string_view(*query.dimension_id) : std::string_view(),
                                       query.include_archived.value_or(false)};
  return items_response(TRY(dimensions::list_values(ctx.pool(), company, filter)));
}

// POST /values: {"id":"av_...","status":"created"}.
Reply create_value(RequestContext& ctx) {
  return create_entry(ctx, dimensions::create_value);
}

// POST /values/update: {"status":"updated"}; texts are stored as sent; 404 for an unknown id.
Reply update_value(RequestContext& ctx) {
  return update_entry(ctx, dimensions::update_value);
}

// POST /values/delete: {"status":"deleted"}, unless a line carries the value.
Reply delete_value(RequestContext& ctx) {
  return delete_entry(ctx, dimensions::delete_value);
}

// GET /lines: {"items":[...]}, the tags of one line.
Reply list_line_tags(RequestContext& ctx) {
  auto query = TRY(ctx.query<LineTagsQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(dimensions::list_line_tags(ctx.pool(), company, query.transaction_id, query.line_nr)));
}

// GET /lines/by-transaction: {"items":[...]}, the tags of every line of a booking.
Reply list_transaction_tags(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionRefQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(dimensions::list_transaction_tags(ctx.pool(), company, query.transaction_id)));
}

// POST /lines/tag: {"status":"tagged"}.
Reply tag_line(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<TagPayload>());
  auto company = TRY(write_company(ctx, query, body));
  TRY(dimensions::tag_line(ctx.pool(), company, body.tag));
  return object_response({{"status", "tagged"}});
}

// POST /lines/tag-batch: {"status":"tagged","count":n}, all tags or none.
Reply tag_lines_batch(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<TagBatchPayload>());
  auto company = TRY(write_company(ctx, query, body));
  TRY(dimensions::tag_lines(ctx.pool(), company, body.tags));
  return object_response({{"status", "tagged"}, {"count", static_cast<std::int64_t>(body.tags.size())}});
}

// POST /lines/untag: {"status":"untagged","removed":true|false}, removed saying whether the line
// had the tag; 404 for a booking or dimension the company does not have.
Reply untag_line(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UntagPayload>());
  auto company = TRY(write_company(ctx, query, body));
  const bool removed =
      TRY(dimensions::untag_line(ctx.pool(), company, body.transaction_id, body.line_nr, body.dimension_id));
  return object_response({{"status", "untagged"}, {"removed", removed}});
}

// GET /usage: {"transactions":n,"lines":n} of one value.
Reply value_usage(RequestContext& ctx) {
  auto query = TRY(ctx.query<UsageQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(dimensions::value_usage(ctx.pool(), company, query.value_id)));
}

}  // namespace

void mount_analysis(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
