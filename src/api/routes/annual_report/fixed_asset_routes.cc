// The fixed-asset routes: the register (list, create, update as a merge with the stored row,
// delete), a year's depreciation schedule and the year's depreciation booking.
#include <string>

#include "annual_report/fixed_asset_store.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/fixed_asset_records.h"
#include "api/routes/annual_report/handlers.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

// Serves the fixed-asset register and its depreciation over HTTP, each handler taking the same
// path: read the typed request, settle the company, call the store, shape the reply. TRY leaves
// the handler at the first error, so the store is not reached when the request is malformed or
// access is refused. The store gets the company that the access check returned, not the one in the
// request, and that order has to stay.
Reply list_fixed_assets(RequestContext& ctx) {
  auto query = TRY(ctx.query<FixedAssetListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const store::FixedAssetFilter filter{.category = query.category, .in_use_in = query.year};
  return json_response(TRY(store::list_fixed_assets(ctx.pool(), company, filter)));
}

Reply create_fixed_asset(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateFixedAssetBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  // The body is moved into the store, so it must not be read after this; the reply uses the id the
  // store returns.
  const std::string id = TRY(store::create_fixed_asset(ctx.pool(), company, std::move(body)));
  return object_response({{"status", "created"}, {"id", id}});
}

Reply update_fixed_asset(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateFixedAssetBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  // Passed without a move, because the reply still reads `body.id`.
  TRY(store::update_fixed_asset(ctx.pool(), company, body));
  return object_response({{"status", "updated"}, {"id", body.id}});
}

Reply delete_fixed_asset(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // Two ways to fail: TRY passes on an error of the store, while a plain false means no row was
  // deleted and becomes a not-found with the id as sent.
  if (!TRY(store::delete_fixed_asset(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("FixedAsset", query.id));
  }
  return object_response({{"status", "deleted"}});
}

// Though mounted as a POST, it takes the year and the company from the query, not from a body.
Reply calculate_depreciation_schedule(RequestContext& ctx) {
  auto query = TRY(ctx.query<YearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::year_depreciation_schedule(ctx.pool(), company, query.year)));
}

// The store answers with one of three outcomes, and the two that book nothing are ordinary replies
// too, so a client must look at `status` and not only at whether the call succeeded.
Reply post_year_depreciation(RequestContext& ctx) {
  auto query = TRY(ctx.query<YearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));  // and booking.create there
  const auto posting = TRY(store::post_year_depreciation(ctx.pool(), company, query.year));
  // Asking again for a booked year lands here and gives the id of the booking found.
  if (const auto* found = std::get_if<store::DepreciationAlreadyPosted>(&posting)) {
    return object_response({{"status", "already_posted"},
                            {"transaction_id", found->transaction_id},
                            {"year", std::int64_t{query.year}},
                            {"message", "Afschrijvings-boeking voor dit jaar bestaat al."}});
  }
  if (std::holds_alternative<store::NoDepreciation>(posting)) {
    return object_response({{"status", "no_depreciation"},
                            {"year", std::int64_t{query.year}},
                            {"message", "Geen activa met afschrijving in dit jaar."}});
  }
  // std::get throws when the variant holds another type, so a new outcome needs its own branch
  // above this line.
  const auto& posted = std::get<store::DepreciationPosted>(posting);
  const std::string total = posted.total.to_string();
  return object_response({{"status", "posted"},
                          {"transaction_id", posted.transaction_id},
                          {"year", std::int64_t{query.year}},
                          {"total_depreciation", total},
                          {"asset_count", posted.asset_count},
                          {"journal_id", posted.journal_id}});
}

}  // namespace mendavor::api::annual_report
