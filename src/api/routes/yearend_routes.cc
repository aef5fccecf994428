// The routes of the year end under /api/v1/yearend: closing a year into the next, the status of
// every year with bookings, and the year-end checklist with its step update. The close and the
// step update change the books and declare `ledger.manage`: a closed year cannot be reopened, so
// no member without that key may close one.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "fiscal/checklist.h"
#include "fiscal/year_close.h"
#include "fiscal/year_end_status.h"
#include "json/record.h"
#include "storage/pool.h"

// The body record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::yearend {

// Every member optional; absent or null leaves that part of the step as it is.
struct ChecklistStepBody {
  std::optional<std::string> company_id;
  fiscal::StepChange change;
};

}  // namespace mendavor::api::yearend

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::yearend::ChecklistStepBody);

constexpr FieldDef<api::yearend::ChecklistStepBody> kChecklistStepBodyFields[] = {
    field<&api::yearend::ChecklistStepBody::company_id>("company_id", Presence::Optional),
    field_in<&api::yearend::ChecklistStepBody::change, &fiscal::StepChange::completed>("completed", Presence::Optional),
    field_in<&api::yearend::ChecklistStepBody::change, &fiscal::StepChange::marked_na>("marked_na", Presence::Optional),
    field_in<&api::yearend::ChecklistStepBody::change, &fiscal::StepChange::notes>("notes", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::yearend::ChecklistStepBody, kChecklistStepBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply close_year(RequestContext& ctx);
Reply get_year_end_status(RequestContext& ctx);
Reply get_year_end_checklist(RequestContext& ctx);
Reply update_checklist_step(RequestContext& ctx);

constexpr Permission kManageLedger = key_in_company("ledger.manage");

const Route kRoutes[] = {
    {"POST", "/{year}/close", close_year, kManageLedger},
    {"GET", "/status", get_year_end_status},
    {"GET", "/{year}/checklist", get_year_end_checklist},
    {"PUT", "/{year}/checklist/{step_key}", update_checklist_step, kManageLedger},
};

json::Value figure_value(const fiscal::Figure& figure) {
  if (const auto* count = std::get_if<std::int64_t>(&figure)) return *count;
  if (const auto* amount = std::get_if<Decimal>(&figure)) return amount->to_string();
  if (const auto* flag = std::get_if<bool>(&figure)) return *flag;
  return {};
}

// The members every step answer starts with: the stored decision and who completed it.
void add_decision(json::Value& answer, const fiscal::StoredStep& stored) {
  const fiscal::StepDecision& d = stored.decision;
  answer.set("completed_at", to_json_value(d.completed_at));
  answer.set("completed_by", to_json_value(d.completed_by));
  answer.set("completed_by_name", to_json_value(stored.completed_by_name));
  answer.set("marked_na", d.marked_na);
  answer.set("notes", to_json_value(d.notes));
}

json::Value step_value(const fiscal::ChecklistStep& step) {
  json::Value answer = json::Value::object();
  answer.set("key", step.key);
  add_decision(answer, step.stored);
  answer.set("auto_status", to_json_value(step.auto_status));
  json::Value detail;
  if (step.auto_detail) {
    detail = json::Value::object();
    for (const fiscal::DetailFigure& figure : *step.auto_detail)
      detail.set(std::string(figure.name), figure_value(figure.value));
  }
  answer.set("auto_detail", std::move(detail));
  return answer;
}

// POST /{year}/close: the company is the query's exactly as sent; the close writes its own audit
// entry besides the request audit row.
Reply close_year(RequestContext& ctx) {
  const auto year = TRY(ctx.param<std::int32_t>("year"));
  auto query = TRY(ctx.query<YearCloseQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  const fiscal::YearCloseRequest request{company, year, query.result_account_id, query.capital_account_id,
                                         query.skip_opening_balance};
  const fiscal::YearCloseOutcome outcome = TRY(fiscal::close_year(ctx.pool(), request));
  return object_response({{"status", outcome.already_closed() ? "already_closed" : "closed"},
                          {"year", year},
                          {"reused_memo", outcome.reused_memo},
                          {"reused_opening", outcome.reused_opening},
                          {"net_result", outcome.net_result.to_string()},
                          {"result_booking_id",
                           outcome.result_booking_id ? json::Value(*outcome.result_booking_id) : json::Value(nullptr)},
                          {"next_year", std::int64_t{year} + 1},
                          {"opening_balance_generated", outcome.opening_balance_generated}});
}

// GET /status: every year with bookings, ascending.
Reply get_year_end_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  json::Value years = json::Value::array();
  for (const fiscal::YearStatus& status : TRY(fiscal::year_end_status(ctx.pool(), company))) {
    json::Value& entry = years.push_back(json::Value::object());
    entry.set("year", status.year);
    entry.set("open_periods", status.open_periods);
    entry.set("closed_periods", status.closed_periods);
    entry.set("is_closed", status.is_closed());
    entry.set("net_result", status.net_result.to_string());
  }
  return object_response({{"years", std::move(years)}});
}

// GET /{year}/checklist: the nine steps in catalogue order.
Reply get_year_end_checklist(RequestContext& ctx) {
  const auto year = TRY(ctx.param<std::int32_t>("year"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  json::Value steps = json::Value::array();
  for (const fiscal::ChecklistStep& step : TRY(fiscal::read_checklist(ctx.pool(), company, year))) {
    steps.push_back(step_value(step));
  }
  return object_response({{"year", year}, {"steps", std::move(steps)}});
}

// PUT /{year}/checklist/{step_key}: the step key is checked before the company, so an unknown
// key answers the same to every caller.
Reply update_checklist_step(RequestContext& ctx) {
  const auto year = TRY(ctx.param<std::int32_t>("year"));
  const auto step_key = TRY(ctx.param<std::string>("step_key"));
  auto body = TRY(ctx.body<yearend::ChecklistStepBody>());
  TRY(fiscal::require_checklist_step(step_key));
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto stored =
      TRY(fiscal::update_checklist_step(ctx.pool(), company, year, step_key, body.change, ctx.current_user_id()));
  json::Value answer = json::Value::object();
  answer.set("step_key", step_key);
  add_decision(answer, stored);
  return json_response(answer);
}

}  // namespace

void mount_yearend(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
