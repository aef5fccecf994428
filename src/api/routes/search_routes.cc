// The route of the quick search under /api/v1/search: GET / with `q` (required, used as given)
// and `company_id` (as given; "default" when absent). A read: company access is its only check.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "json/record.h"
#include "search/quick_search.h"

namespace mendavor::api {

// {"results":[...],"total":n}.
struct SearchAnswer {
  std::vector<search::SearchHit> results;
  std::uint64_t total = 0;  // the number of results
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(search::SearchHit);
MENDAVOR_JSON_RECORD(api::SearchAnswer);

constexpr FieldDef<search::SearchHit> kSearchHitFields[] = {
    field<&search::SearchHit::type>("type"),
    field<&search::SearchHit::id>("id"),
    field<&search::SearchHit::label>("label"),
    field<&search::SearchHit::url>("url"),
};
MENDAVOR_JSON_FIELDS(search::SearchHit, kSearchHitFields)

constexpr FieldDef<api::SearchAnswer> kSearchAnswerFields[] = {
    field<&api::SearchAnswer::results>("results"),
    field<&api::SearchAnswer::total>("total"),
};
MENDAVOR_JSON_FIELDS(api::SearchAnswer, kSearchAnswerFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply quick_search(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", quick_search},
};

// GET /: {"results":[{"type","id","label","url"}, ...],"total":n}, at most 10 hits of each kind.
Reply quick_search(RequestContext& ctx) {
  auto query = TRY(ctx.query<SearchQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or("default")));
  auto hits = TRY(search::quick_search(ctx.pool(), company, query.q));
  const std::uint64_t total = hits.size();
  return json_response(SearchAnswer{std::move(hits), total});
}

}  // namespace

void mount_search(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
