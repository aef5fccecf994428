// Time registration: the routes, their request records and the JSON forms of the entries.
//
// The hours are the office's (they feed its invoicing), so registering and deleting need
// `booking.create` in the company: the office's groups hold it, `Klant` and `Readonly` do not.
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/time_entry_store.h"
#include "core/clock.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "core/validation.h"
#include "core/value_checks.h"
#include "json/record.h"

namespace mendavor::api {

// POST /: one registration.
struct CreateEntryBody {
  // Left as sent; the handler's access check turns it into the company that is used.
  std::optional<std::string> company_id;
  std::string action;
  // The 0 is just the value before decoding: the field table does not mark `minutes` optional.
  std::int64_t minutes = 0;
  std::optional<std::string> note;
  // Without a day the handler books the entry on today's local date.
  std::optional<std::string> entry_date;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::CreateEntryBody);
MENDAVOR_JSON_RECORD(collaboration::time_entries::Entry);
MENDAVOR_JSON_RECORD(collaboration::time_entries::ActionTotal);

// `action` and `minutes` carry no optional mark. The other three may be left out, and
// create_time_entry deals with each absence: the company goes to the access check, the note is
// passed on empty, the day becomes today.
constexpr FieldDef<api::CreateEntryBody> kCreateEntryBodyFields[] = {
    field<&api::CreateEntryBody::company_id>("company_id", Presence::Optional),
    field<&api::CreateEntryBody::action>("action"),
    field<&api::CreateEntryBody::minutes>("minutes"),
    field<&api::CreateEntryBody::note>("note", Presence::Optional),
    field<&api::CreateEntryBody::entry_date>("entry_date", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::CreateEntryBody, kCreateEntryBodyFields)

using collaboration::time_entries::ActionTotal;
using collaboration::time_entries::Entry;

// The user fields are optional because an entry registered with an API key has no user to show.
constexpr FieldDef<Entry> kEntryFields[] = {
    field<&Entry::id>("id"),
    field<&Entry::company_id>("company_id"),
    field<&Entry::user_id>("user_id", Presence::Optional),
    field<&Entry::user_name>("user_name", Presence::Optional),
    field<&Entry::action>("action"),
    field<&Entry::minutes>("minutes"),
    field<&Entry::note>("note", Presence::Optional),
    field<&Entry::entry_date>("entry_date"),
    field<&Entry::created_at>("created_at"),
};
MENDAVOR_JSON_NAMED_FIELDS(Entry, "TimeEntry", kEntryFields)

constexpr FieldDef<ActionTotal> kActionTotalFields[] = {
    field<&ActionTotal::action>("action"),
    field<&ActionTotal::minutes>("minutes"),
    field<&ActionTotal::entries>("entries"),
};
MENDAVOR_JSON_NAMED_FIELDS(ActionTotal, "ActionSummary", kActionTotalFields)

}  // namespace mendavor::json

namespace mendavor::api {

namespace time_entries = collaboration::time_entries;

namespace {

// Declared ahead because the route table below names the handlers before their definitions.
Reply list_time_entries(RequestContext& ctx);
Reply create_time_entry(RequestContext& ctx);
Reply summarize_time_entries(RequestContext& ctx);
Reply delete_time_entry(RequestContext& ctx);

constexpr Permission kOfficeHours = key_in_company("booking.create");

// The two GET rows name no permission; what guards them here is the company access check inside
// their handlers. The two rows that change data ask for the office's permission as well.
const Route kRoutes[] = {
    {"GET", "/", list_time_entries},
    {"POST", "/", create_time_entry, kOfficeHours},
    {"GET", "/summary", summarize_time_entries},
    {"DELETE", "/{id}", delete_time_entry, kOfficeHours},
};

// The filter as asked; `from` and `to` must be real days, `from` not after `to`.
Result<time_entries::EntryFilter> filter_of(const TimeEntryQuery& query) {
  // The parsed dates serve the checks alone. The filter returned below carries the query's own
  // text, because the store compares days as text.
  const auto from = TRY(checked_query_date(query.from, "from"));
  const auto to = TRY(checked_query_date(query.to, "to"));
  // Needs both bounds parsed first. With `from` on 10 May and `to` on 1 May the request ends here,
  // before any database call.
  TRY(check_date_order(from, to, "from"));
  return time_entries::EntryFilter{.from = query.from, .to = query.to, .action = query.action};
}

// The access check comes before the limit and the filter are examined, so a caller without access
// to the company learns nothing about the rest of the query.
Reply list_time_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<TimeEntryQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  // Checked only when given, so the fallback of 0 is not used and an absent limit reaches the
  // store as absent.
  if (query.limit) query.limit = TRY(checked_page_size(query.limit, 0, "limit"));
  auto entries = TRY(time_entries::list_entries(ctx.pool(), company, TRY(filter_of(query)), query.limit));
  json::Value::Array recommended(time_entries::kRecommendedActions.begin(), time_entries::kRecommendedActions.end());
  // The total is taken over the fetched entries. With a limit of 2 and entries of 60, 30 and 45
  // minutes, newest first, it is 90 and not 135.
  return list_answer({}, "items", entries,
                     {{"total_minutes", time_entries::total_minutes(entries)},
                      {"company_id", company},
                      {"recommended_actions", std::move(recommended)}});
}

Reply create_time_entry(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateEntryBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The session's user only: an entry registered with an API key carries no user.
  auto user = session_user_id(ctx.request());
  // A view, so its text must stay alive until the entry below takes a copy. Both the check and the
  // stored name use the trimmed form: " Advice " is checked and stored as "Advice".
  const std::string_view action = trim_white_space(body.action);
  TRY(time_entries::check_entry(action, body.minutes));
  // A real day, stored in the form the filters compare as text.
  const Date day = body.entry_date ? TRY(require_book_date("entry_date", *body.entry_date)) : clock::today_local();

  // `user` and `body.note` are moved out here and must not be read afterwards; the answer below is
  // therefore built from `entry`.
  time_entries::NewEntry entry{
      .company_id = company,
      .user_id = std::move(user),
      .action = std::string(action),
      .minutes = body.minutes,
      .note = std::move(body.note),
      .entry_date = format_date(day),
  };
  const std::int64_t id = TRY(time_entries::insert_entry(ctx.pool(), entry));
  // Returns the values as stored, so the caller sees the trimmed action and, if no day was sent,
  // the day that was filled in.
  return object_response({{"status", "created"},
                          {"id", id},
                          {"company_id", entry.company_id},
                          {"action", entry.action},
                          {"minutes", entry.minutes},
                          {"entry_date", entry.entry_date}});
}

// Shares the list's query record and filter checks but does not read `limit`: the totals cover the
// whole filtered range, where the list may stop early.
Reply summarize_time_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<TimeEntryQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto totals = TRY(time_entries::totals_by_action(ctx.pool(), company, TRY(filter_of(query))));
  // These members are passed ahead of the array, which puts the totals per activity last. The
  // bounds are repeated as the caller sent them.
  return list_answer({{"company_id", company},
                      {"from", text_or_null(query.from)},
                      {"to", text_or_null(query.to)},
                      {"total_minutes", time_entries::total_minutes(totals)}},
                     "by_action", totals);
}

// The company is passed to the store together with the id, so the id is not the sole key of the
// delete. A failure there leaves through TRY, and "deleted" is answered only after success.
Reply delete_time_entry(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(time_entries::delete_entry(ctx.pool(), company, id));
  return object_response({{"status", "deleted"}, {"id", id}});
}

}  // namespace

void mount_time_entries(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
