// The fixed-asset routes: the register (list, create, update as a merge with the stored row,
// delete), a year's depreciation schedule and the year's depreciation booking.
#include <string>

#include "annual_report/fixed_asset_depreciation.h"
#include "annual_report/fixed_asset_store.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/fixed_asset_records.h"
#include "api/routes/annual_report/handlers.h"
#include "core/amounts.h"
#include "crypto/random.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
namespace {

namespace ar = mendavor::annual_report;

// The first and last day of `year` as stored dates. Failure: Validation "Invalid year: {year}".
Result<std::pair<std::string, std::string>> days_of_year(std::int32_t year) {
  auto first = date_from_ymd(year, 1, 1);
  auto last = date_from_ymd(year, 12, 31);
  if (!first || !last) return fail(DomainError::validation(fmt::format("Invalid year: {}", year)));
  return std::pair{format_date(*first), format_date(*last)};
}

DepreciationLine depreciation_line(const ar::ScheduleLine& line) {
  const ar::FixedAsset& asset = *line.asset;
  const ar::YearDepreciation& d = line.depreciation;
  return {
      .asset_id = asset.id,
      .description = asset.description,
      .category = asset.category,
      .purchase_date = asset.purchase_date,
      .purchase_price = line.inputs.purchase_price.to_string(),
      .residual_value = line.inputs.residual_value.to_string(),
      .depreciation_method = asset.depreciation_method,
      .depreciation_years = asset.depreciation_years,
      .depreciation_this_year = d.depreciation_this_year.to_string(),
      .accumulated_depreciation = d.accumulated_depreciation.to_string(),
      .book_value_end_of_year = d.book_value_end_of_year.to_string(),
      .months_in_year = d.months_in_year,
      .fully_depreciated = d.fully_depreciated,
  };
}

}  // namespace

Reply list_fixed_assets(RequestContext& ctx) {
  auto query = TRY(ctx.query<FixedAssetListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  store::FixedAssetFilter filter{.category = query.category};
  if (query.year) filter.in_use_during = TRY(days_of_year(*query.year));
  return json_response(TRY(store::list_fixed_assets(ctx.pool(), company, filter)));
}

Reply create_fixed_asset(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateFixedAssetBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  ar::FixedAsset asset = TRY(ar::checked_new_fixed_asset({
      .company_id = company,
      .description = std::move(body.description),
      .category = std::move(body.category),
      .purchase_date = std::move(body.purchase_date),
      .purchase_price = std::move(body.purchase_price),
      .depreciation_method = body.depreciation_method.value_or(std::string(ar::kLinearMethod)),
      .depreciation_years = body.depreciation_years.value_or(ar::kDefaultDepreciationYears),
      .asset_account_id = std::move(body.asset_account_id),
      .accumulated_depreciation_account_id = std::move(body.accumulated_depreciation_account_id),
      .expense_account_id = std::move(body.expense_account_id),
      .disposed_date = std::move(body.disposed_date),
      .residual_value = body.residual_value.value_or(std::string(ar::kDefaultResidualValue)),
      .notes = std::move(body.notes),
  }));
  asset.id = TRY(crypto::new_uuid_v4());
  TRY(store::insert_fixed_asset(ctx.pool(), asset));
  return status_answer("created", {{"id", asset.id}});
}

Reply update_fixed_asset(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateFixedAssetBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::update_fixed_asset(ctx.pool(), company, body));
  return status_answer("updated", {{"id", body.id}});
}

Reply delete_fixed_asset(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(store::delete_fixed_asset(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("FixedAsset", query.id));
  }
  return status_answer("deleted");
}

Reply calculate_depreciation_schedule(RequestContext& ctx) {
  auto query = TRY(ctx.query<YearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto assets = TRY(store::load_fixed_assets(ctx.pool(), company));
  const auto schedule = TRY(ar::build_depreciation_schedule(assets, query.year));
  DepreciationScheduleAnswer answer{
      .year = query.year,
      .company_id = company,
      .total_depreciation = schedule.total_depreciation.to_string(),
      .total_accumulated = schedule.total_accumulated.to_string(),
      .total_book_value = schedule.total_book_value.to_string(),
      .asset_count = static_cast<std::int64_t>(schedule.lines.size()),
  };
  answer.schedule.reserve(schedule.lines.size());
  for (const auto& line : schedule.lines) answer.schedule.push_back(depreciation_line(line));
  return json_response(answer);
}

Reply post_year_depreciation(RequestContext& ctx) {
  auto query = TRY(ctx.query<YearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));  // and booking.create there
  const auto posting = TRY(store::post_year_depreciation(ctx.pool(), company, query.year));
  if (const auto* found = std::get_if<store::DepreciationAlreadyPosted>(&posting)) {
    return status_answer("already_posted", {{"transaction_id", found->transaction_id},
                                            {"year", std::int64_t{query.year}},
                                            {"message", "Afschrijvings-boeking voor dit jaar bestaat al."}});
  }
  if (std::holds_alternative<store::NoDepreciation>(posting)) {
    return status_answer("no_depreciation", {{"year", std::int64_t{query.year}},
                                             {"message", "Geen activa met afschrijving in dit jaar."}});
  }
  const auto& posted = std::get<store::DepreciationPosted>(posting);
  const std::string total = posted.total.to_string();
  return status_answer("posted", {{"transaction_id", posted.transaction_id},
                                  {"year", std::int64_t{query.year}},
                                  {"total_depreciation", total},
                                  {"asset_count", posted.asset_count},
                                  {"journal_id", posted.journal_id}});
}

}  // namespace mendavor::api::annual_report
