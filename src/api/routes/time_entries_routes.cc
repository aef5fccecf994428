// Time registration: the routes, their request records and their answers.
//
// The hours are the office's (they feed its invoicing), so registering and deleting need
// `booking.create` in the company: the office's groups hold it, `Klant` and `Readonly` do not.
#include "api/routes/time_entries_routes.h"

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/time_entry_store.h"
#include "core/clock.h"
#include "core/validation.h"
#include "json/record.h"

namespace mendavor::api {

// POST /: one registration.
struct CreateEntryBody {
  std::optional<std::string> company_id;
  std::string action;
  std::int64_t minutes = 0;
  std::optional<std::string> note;
  std::optional<std::string> entry_date;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::CreateEntryBody);
MENDAVOR_JSON_RECORD(collaboration::time_entries::Entry);
MENDAVOR_JSON_RECORD(collaboration::time_entries::ActionTotal);

const RecordDesc<api::CreateEntryBody>& Codec<api::CreateEntryBody>::desc() {
  using B = api::CreateEntryBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", Presence::Optional),
      field<&B::action>("action"),
      field<&B::minutes>("minutes"),
      field<&B::note>("note", Presence::Optional),
      field<&B::entry_date>("entry_date", Presence::Optional),
  };
  static constexpr RecordDesc<B> kDesc{"CreateEntryBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::CreateEntryBody)

const RecordDesc<collaboration::time_entries::Entry>& Codec<collaboration::time_entries::Entry>::desc() {
  using E = collaboration::time_entries::Entry;
  static constexpr FieldDef<E> kFields[] = {
      field<&E::id>("id"),
      field<&E::company_id>("company_id"),
      field<&E::user_id>("user_id", Presence::Optional),
      field<&E::user_name>("user_name", Presence::Optional),
      field<&E::action>("action"),
      field<&E::minutes>("minutes"),
      field<&E::note>("note", Presence::Optional),
      field<&E::entry_date>("entry_date"),
      field<&E::created_at>("created_at"),
  };
  static constexpr RecordDesc<E> kDesc{"TimeEntry", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(collaboration::time_entries::Entry)

const RecordDesc<collaboration::time_entries::ActionTotal>& Codec<collaboration::time_entries::ActionTotal>::desc() {
  using A = collaboration::time_entries::ActionTotal;
  static constexpr FieldDef<A> kFields[] = {
      field<&A::action>("action"),
      field<&A::minutes>("minutes"),
      field<&A::entries>("entries"),
  };
  static constexpr RecordDesc<A> kDesc{"ActionSummary", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(collaboration::time_entries::ActionTotal)

}  // namespace mendavor::json

namespace mendavor::api {

namespace time_entries = collaboration::time_entries;

namespace {

Reply list_time_entries(RequestContext& ctx);
Reply create_time_entry(RequestContext& ctx);
Reply summarize_time_entries(RequestContext& ctx);
Reply delete_time_entry(RequestContext& ctx);

constexpr Permission kOfficeHours = key_in_company("booking.create");

const Route kRoutes[] = {
    {"GET", "/", list_time_entries},
    {"POST", "/", create_time_entry, kOfficeHours},
    {"GET", "/summary", summarize_time_entries},
    {"DELETE", "/{id}", delete_time_entry, kOfficeHours},
};

time_entries::EntryFilter filter_of(const TimeEntryQuery& query) {
  return {.from = query.from, .to = query.to, .action = query.action};
}

template <class T>
std::int64_t minutes_of(const std::vector<T>& items) {
  std::int64_t total = 0;
  for (const T& item : items) total += item.minutes;
  return total;
}

Reply list_time_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<TimeEntryQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto entries = TRY(time_entries::list_entries(ctx.pool(), company, filter_of(query), query.limit));

  json::Writer w;
  w.begin_object();
  w.key("items");
  json::Codec<std::vector<time_entries::Entry>>::write(w, entries);
  w.key("total_minutes");
  w.integer(minutes_of(entries));
  w.string_member("company_id", company);
  w.key("recommended_actions");
  w.begin_array();
  for (std::string_view action : time_entries::kRecommendedActions) w.string(action);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply create_time_entry(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateEntryBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The session's user only: an entry registered with an API key carries no user.
  auto user = session_user_id(ctx.request());
  const std::string_view action = trim_white_space(body.action);
  if (action.empty()) return fail(validation_error("error.time_entry.action_required"));
  if (body.minutes < 0) return fail(validation_error("error.time_entry.negative_minutes"));
  if (body.minutes > time_entries::kMaxMinutes) return fail(validation_error("error.time_entry.over_24h"));

  time_entries::NewEntry entry{
      .company_id = company,
      .user_id = std::move(user),
      .action = std::string(action),
      .minutes = body.minutes,
      .note = std::move(body.note),
      .entry_date = body.entry_date ? std::move(*body.entry_date) : format_date(clock::today_local()),
  };
  const std::int64_t id = TRY(time_entries::insert_entry(ctx.pool(), entry));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.key("id");
  w.integer(id);
  w.string_member("company_id", entry.company_id);
  w.string_member("action", entry.action);
  w.key("minutes");
  w.integer(entry.minutes);
  w.string_member("entry_date", entry.entry_date);
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply summarize_time_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<TimeEntryQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto totals = TRY(time_entries::totals_by_action(ctx.pool(), company, filter_of(query)));

  json::Writer w;
  w.begin_object();
  w.string_member("company_id", company);
  w.key("from");
  json::Codec<std::optional<std::string>>::write(w, query.from);
  w.key("to");
  json::Codec<std::optional<std::string>>::write(w, query.to);
  w.key("total_minutes");
  w.integer(minutes_of(totals));
  w.key("by_action");
  json::Codec<std::vector<time_entries::ActionTotal>>::write(w, totals);
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply delete_time_entry(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(time_entries::delete_entry(ctx.pool(), company, id));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "deleted");
  w.key("id");
  w.integer(id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_time_entries(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
