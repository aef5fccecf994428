// The route of the quick search under /api/v1/search: GET / with `q` (required, used as given)
// and `company_id` (as given; "default" when absent). A read: company access is its only check.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "json/writer.h"
#include "search/quick_search.h"

namespace mendavor::api {
namespace {

Reply quick_search(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", quick_search},
};

void write_hit(json::Writer& w, const search::SearchHit& hit) {
  w.begin_object();
  w.key("type");
  w.string(hit.type);
  w.key("id");
  w.string(hit.id);
  w.key("label");
  w.string(hit.label);
  w.key("url");
  w.string(hit.url);
  w.end_object();
}

// GET /: {"results":[{"type","id","label","url"}, ...],"total":n}, at most 10 hits of each kind.
Reply quick_search(RequestContext& ctx) {
  auto query = TRY(ctx.query<SearchQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or("default")));
  auto hits = TRY(search::quick_search(ctx.pool(), company, query.q));
  json::Writer w;
  w.begin_object();
  w.key("results");
  w.begin_array();
  for (const auto& hit : hits) write_hit(w, hit);
  w.end_array();
  w.key("total");
  w.unsigned_integer(hits.size());
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_search(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
