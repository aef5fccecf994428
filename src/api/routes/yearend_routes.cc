// The routes of the year end under /api/v1/yearend: closing a year into the next, the status of
// every year with bookings, and the year-end checklist with its step update. The close and the
// step update change the books and declare `ledger.manage`: a closed year cannot be reopened, so
// no member without that key may close one.
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "fiscal/checklist.h"
#include "fiscal/year_close.h"
#include "fiscal/year_end_status.h"
#include "json/record.h"
#include "storage/audit_log.h"
#include "storage/pool.h"

// The body record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::yearend {

// Every member optional; absent or null leaves that part of the step as it is.
struct ChecklistStepBody {
  std::optional<std::string> company_id;
  std::optional<bool> completed;
  std::optional<bool> marked_na;
  std::optional<std::string> notes;
};

}  // namespace mendavor::api::yearend

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::yearend::ChecklistStepBody);

constexpr FieldDef<api::yearend::ChecklistStepBody> kChecklistStepBodyFields[] = {
    field<&api::yearend::ChecklistStepBody::company_id>("company_id", Presence::Optional),
    field<&api::yearend::ChecklistStepBody::completed>("completed", Presence::Optional),
    field<&api::yearend::ChecklistStepBody::marked_na>("marked_na", Presence::Optional),
    field<&api::yearend::ChecklistStepBody::notes>("notes", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::yearend::ChecklistStepBody, kChecklistStepBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using OptionalText = json::Codec<std::optional<std::string>>;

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

void write_close_outcome(json::Writer& w, std::int32_t year, const fiscal::YearCloseOutcome& outcome) {
  w.begin_object();
  w.key("status");
  w.string(outcome.already_closed() ? "already_closed" : "closed");
  w.key("year");
  w.integer(year);
  w.key("reused_memo");
  w.boolean(outcome.reused_memo);
  w.key("reused_opening");
  w.boolean(outcome.reused_opening);
  w.key("net_result");
  w.string(outcome.net_result.to_string());
  w.key("result_booking_id");
  w.integer(outcome.result_booking_id);
  w.key("next_year");
  w.integer(std::int64_t{year} + 1);
  w.key("opening_balance_generated");
  w.boolean(outcome.opening_balance_generated);
  w.end_object();
}

void write_year_status(json::Writer& w, const fiscal::YearStatus& status) {
  w.begin_object();
  w.key("year");
  w.integer(status.year);
  w.key("open_periods");
  w.integer(status.open_periods);
  w.key("closed_periods");
  w.integer(status.closed_periods);
  w.key("is_closed");
  w.boolean(status.is_closed());
  w.key("net_result");
  w.string(status.net_result.to_string());
  w.end_object();
}

// The members every step answer starts with: the stored decision and who completed it.
void write_decision(json::Writer& w, const fiscal::StoredStep& stored) {
  const fiscal::StepDecision& d = stored.decision;
  w.key("completed_at");
  OptionalText::write(w, d.completed_at);
  w.key("completed_by");
  OptionalText::write(w, d.completed_by);
  w.key("completed_by_name");
  OptionalText::write(w, stored.completed_by_name);
  w.key("marked_na");
  w.boolean(d.marked_na);
  w.key("notes");
  OptionalText::write(w, d.notes);
}

void write_figure(json::Writer& w, const fiscal::Figure& figure) {
  if (const auto* count = std::get_if<std::int64_t>(&figure)) {
    w.integer(*count);
  } else if (const auto* amount = std::get_if<Decimal>(&figure)) {
    w.string(amount->to_string());
  } else if (const auto* flag = std::get_if<bool>(&figure)) {
    w.boolean(*flag);
  } else {
    w.null();
  }
}

void write_step(json::Writer& w, const fiscal::ChecklistStep& step) {
  w.begin_object();
  w.key("key");
  w.string(step.key);
  write_decision(w, step.stored);
  w.key("auto_status");
  if (step.auto_status) {
    w.boolean(*step.auto_status);
  } else {
    w.null();
  }
  w.key("auto_detail");
  if (step.auto_detail) {
    w.begin_object();
    for (const fiscal::DetailFigure& detail : *step.auto_detail) {
      w.key(detail.name);
      write_figure(w, detail.value);
    }
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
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
  insert_audit_log(ctx.pool(), company, outcome.already_closed() ? "year_close_rerun" : "year_close", "fiscal_year",
                   std::to_string(year),
                   fmt::format("Result: {}; memo-reused: {}; opening-reused: {}", outcome.net_result,
                               outcome.reused_memo, outcome.reused_opening));
  json::Writer w;
  write_close_outcome(w, year, outcome);
  return json_text_response(std::move(w).take());
}

// GET /status: every year with bookings, ascending.
Reply get_year_end_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  const auto years = TRY(fiscal::year_end_status(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.key("years");
  w.begin_array();
  for (const fiscal::YearStatus& status : years) write_year_status(w, status);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /{year}/checklist: the nine steps in catalogue order.
Reply get_year_end_checklist(RequestContext& ctx) {
  const auto year = TRY(ctx.param<std::int32_t>("year"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  const auto steps = TRY(fiscal::read_checklist(ctx.pool(), company, year));
  json::Writer w;
  w.begin_object();
  w.key("year");
  w.integer(year);
  w.key("steps");
  w.begin_array();
  for (const fiscal::ChecklistStep& step : steps) write_step(w, step);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// PUT /{year}/checklist/{step_key}: the step key is checked before the company, so an unknown
// key answers the same to every caller.
Reply update_checklist_step(RequestContext& ctx) {
  const auto year = TRY(ctx.param<std::int32_t>("year"));
  const auto step_key = TRY(ctx.param<std::string>("step_key"));
  auto body = TRY(ctx.body<yearend::ChecklistStepBody>());
  TRY(fiscal::require_checklist_step(step_key));
  auto company = TRY(ctx.require_company_access(body.company_id));
  const fiscal::StepChange change{body.completed, body.marked_na, body.notes};
  const auto stored =
      TRY(fiscal::update_checklist_step(ctx.pool(), company, year, step_key, change, ctx.current_user_id()));
  json::Writer w;
  w.begin_object();
  w.key("step_key");
  w.string(step_key);
  write_decision(w, stored);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_yearend(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
