// The routes of the fiscal periods under /api/v1/periods: the periods of a year, generating a
// year's twelve periods, and closing one period with the mails that may follow. Generating and
// closing change the books' calendar and declare `ledger.manage`: nothing reopens a period.
#include "api/routes/periods_routes.h"
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/error_response.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "core/log.h"
#include "core/value_checks.h"
#include "fiscal/booking_period.h"
#include "fiscal/period_close.h"
#include "json/record.h"
#include "ledger/period_generation.h"
#include "records/domain_records.h"
#include "storage/pool.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::periods {

// Every field optional; the handlers apply the defaults.
struct PeriodQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> year;
  std::optional<std::uint8_t> period;
};

constexpr std::uint8_t kDefaultPeriod = 1;

}  // namespace mendavor::api::periods

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::periods::PeriodQuery);

constexpr FieldDef<api::periods::PeriodQuery> kPeriodQueryFields[] = {
    field<&api::periods::PeriodQuery::company_id>("company_id", Presence::Optional),
    field<&api::periods::PeriodQuery::year>("year", Presence::Optional),
    field<&api::periods::PeriodQuery::period>("period", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::periods::PeriodQuery, kPeriodQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using periods::PeriodQuery;

Reply list_periods(RequestContext& ctx);
Reply generate_periods(RequestContext& ctx);
Reply close_period(RequestContext& ctx);

constexpr Permission kManageLedger = key_in_company("ledger.manage");

const Route kRoutes[] = {
    {"GET", "/", list_periods},
    {"POST", "/", generate_periods, kManageLedger},
    {"POST", "/close", close_period, kManageLedger},
};

// The company is the query's exactly as sent, `default` when absent.
Result<std::string> company_of(RequestContext& ctx, const PeriodQuery& query) {
  return ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany)));
}

// The year asked, the company's current fiscal year when absent.
Result<std::int32_t> year_of(RequestContext& ctx, std::string_view company, const PeriodQuery& query) {
  return fiscal::requested_fiscal_year(ctx.pool(), company, query.year, "year");
}

// The debug form of an error as a client may see it: a Storage or Internal error's own text is
// the database's or the program's, for the log only.
std::string client_debug_form(const DomainError& error) {
  const bool storage = error.is(DomainError::Kind::Storage);
  if (!storage && !error.is(DomainError::Kind::Internal)) return debug_domain_error(error);
  log::error("budget alerts failed: {}", debug_domain_error(error));
  return debug_domain_error(storage ? DomainError::storage(std::string(kStorageErrorText))
                                    : DomainError::internal(std::string(kInternalErrorText)));
}

// GET /: the periods of the year by number; [] when it has none (nothing is created here).
Reply list_periods(RequestContext& ctx) {
  auto query = TRY(ctx.query<PeriodQuery>());
  auto company = TRY(company_of(ctx, query));
  const std::int32_t year = TRY(year_of(ctx, company, query));
  return json_response(TRY(ctx.storage().list_fiscal_periods(company, year)));
}

// POST /: the twelve periods of the year where missing ("created", also when all existed), or
// cut anew where the company's calendar no longer gives their days ("recut"; 409 while a period
// is closed or a booking holds them). A year the books cannot hold is refused before anything is
// written.
Reply generate_periods(RequestContext& ctx) {
  auto query = TRY(ctx.query<PeriodQuery>());
  auto company = TRY(company_of(ctx, query));
  // The year is stored, so it is held to the years the books can hold, not only to the calendar.
  if (query.year) TRY(require_book_year("year", *query.year));
  const std::int32_t year = TRY(year_of(ctx, company, query));
  const ledger::PeriodGeneration done = TRY(ledger::generate_fiscal_periods(ctx.pool(), company, year));
  return object_response({{"status", done == ledger::PeriodGeneration::Recut ? "recut" : "created"}, {"year", year}});
}

// POST /close: closes the period, then reports the mails that followed (failures included).
Reply close_period(RequestContext& ctx) {
  auto query = TRY(ctx.query<PeriodQuery>());
  auto company = TRY(company_of(ctx, query));
  const std::int32_t year = TRY(year_of(ctx, company, query));
  const std::uint8_t period = query.period.value_or(periods::kDefaultPeriod);
  const secrets::MasterKey* master_key = TRY(ctx.master_key());
  const fiscal::PeriodCloseOutcome outcome =
      TRY(fiscal::close_period(ctx.storage(), *master_key, company, year, period));
  return object_response({{"status", "closed"},
                          {"year", year},
                          {"period", period},
                          {"email_status", to_json_value(email_status_text(outcome))},
                          {"budget_alert_status", to_json_value(budget_alert_status_text(outcome))}});
}

}  // namespace

std::optional<std::string> email_status_text(const fiscal::PeriodCloseOutcome& outcome) {
  if (!outcome.mail) return std::nullopt;
  if (*outcome.mail) return "sent to " + **outcome.mail;
  return "failed: " + outcome.mail->error().reason;
}

std::optional<std::string> budget_alert_status_text(const fiscal::PeriodCloseOutcome& outcome) {
  if (!outcome.budget_alerts) return std::nullopt;
  const Result<budgets::BudgetAlertRun>& run = *outcome.budget_alerts;
  if (!run) return "failed: " + client_debug_form(run.error());
  if (run->recipient) return fmt::format("sent {} to {}", run->rows.size(), *run->recipient);
  return fmt::format("nothing_to_alert ({} within budget)", run->rows.size());
}

void mount_periods(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
