// The routes of the booking templates under /api/v1/templates. Reads keep to the company of the
// query; every write (save, delete and both runs, which book) declares `booking.create` in the
// company it acts on, since a template is a booking waiting to be made.
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/error_response.h"
#include "api/records/query_records.h"
#include "api/records/template_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/journals_routes.h"
#include "core/clock.h"
#include "json/json.h"
#include "json/record.h"
#include "templates/book_template.h"
#include "templates/run_due.h"
#include "templates/template_store.h"

namespace mendavor::json {
namespace {

// The stored lines text as its JSON value; a text that is not JSON is answered as null.
Value lines_value(const templates::StoredTemplate& t) {
  auto value = json::parse(t.lines);
  return value ? std::move(*value) : Value();
}

constexpr FieldDef<templates::StoredTemplate> lines_field() {
  FieldDef<templates::StoredTemplate> f = field<&templates::StoredTemplate::lines>("lines");
  f.write = [](Writer& w, const templates::StoredTemplate& t) { w.value(lines_value(t)); };
  return f;
}

}  // namespace

using templates::RecurringRunItem;
using templates::StoredTemplate;
MENDAVOR_JSON_RECORD(StoredTemplate);
MENDAVOR_JSON_RECORD(RecurringRunItem);

// The whole template, as the list answers it.
constexpr FieldDef<StoredTemplate> kStoredTemplateFields[] = {
    field<&StoredTemplate::id>("id"),
    field<&StoredTemplate::name>("name"),
    field<&StoredTemplate::description>("description", Presence::Optional),
    field<&StoredTemplate::journal_id>("journal_id"),
    lines_field(),
    field<&StoredTemplate::last_used>("last_used", Presence::Optional),
    field<&StoredTemplate::relation_id>("relation_id", Presence::Optional),
    field<&StoredTemplate::match_iban>("match_iban", Presence::Optional),
    field<&StoredTemplate::match_name_contains>("match_name_contains", Presence::Optional),
    field<&StoredTemplate::is_recurring>("is_recurring"),
    field<&StoredTemplate::recurrence_interval>("recurrence_interval", Presence::Optional),
    field<&StoredTemplate::recurring_day>("recurring_day", Presence::Optional),
    field<&StoredTemplate::next_run_date>("next_run_date", Presence::Optional),
    field<&StoredTemplate::last_run_date>("last_run_date", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(StoredTemplate, kStoredTemplateFields)

constexpr FieldDef<RecurringRunItem> kRecurringRunItemFields[] = {
    field<&RecurringRunItem::template_id>("template_id"),
    field<&RecurringRunItem::created_transaction_ids>("created_transaction_ids"),
    field<&RecurringRunItem::next_run_date>("next_run_date"),
};
MENDAVOR_JSON_FIELDS(RecurringRunItem, kRecurringRunItemFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using json::lines_value;
using templates::BookingTemplate;
using templates::StoredTemplate;

Reply list_templates(RequestContext& ctx);
Reply upsert_template(RequestContext& ctx);
Reply get_template(RequestContext& ctx);
Reply templates_for_relation(RequestContext& ctx);
Reply match_template(RequestContext& ctx);
Reply delete_template(RequestContext& ctx);
Reply run_recurring_templates(RequestContext& ctx);
Reply run_one_template(RequestContext& ctx);

constexpr Permission kCreateBooking = key_in_company("booking.create");

const Route kRoutes[] = {
    {"GET", "/", list_templates},
    {"POST", "/", upsert_template, kCreateBooking},
    {"GET", "/get", get_template},
    {"GET", "/for-relation", templates_for_relation},
    {"GET", "/for-match", match_template},
    {"DELETE", "/delete", delete_template, kCreateBooking},
    {"POST", "/run-recurring", run_recurring_templates, kCreateBooking},
    {"POST", "/run-one", run_one_template, kCreateBooking},
};

using TemplateQuery = EntityQuery<std::optional<std::string>>;

// A query's company is used exactly as sent, `default` when absent.
Result<std::string> query_company(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// The lookups read the query as a map: the last value of a name counts, other names are ignored.
std::optional<std::string> query_value(const RequestContext& ctx, std::string_view name) {
  std::optional<std::string> value;
  for (auto& [key, text] : parse_form_pairs(ctx.request().query)) {
    if (key == name) value = std::move(text);
  }
  return value;
}

// A template's head: {"id","name",("description",)"journal_id","lines"}.
json::Value::Object head_answer(const StoredTemplate& t, bool with_description) {
  json::Value::Object head{{"id", t.id}, {"name", t.name}};
  if (with_description) head.emplace_back("description", text_or_null(t.description));
  head.emplace_back("journal_id", t.journal_id);
  head.emplace_back("lines", lines_value(t));
  return head;
}

http::Response heads_answer(const std::vector<StoredTemplate>& items) {
  json::Value::Array heads;
  for (const StoredTemplate& t : items) heads.emplace_back(head_answer(t, false));
  return object_response({{"items", std::move(heads)}});
}

// GET /: every template of the company, by name.
Reply list_templates(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  return items_response(TRY(templates::list_templates(ctx.pool(), company)));
}

// POST /: saves a new template; an id already in use is refused (409).
Reply upsert_template(RequestContext& ctx) {
  auto body = TRY(ctx.body<BookingTemplate>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto row = TRY(templates::template_write(std::move(body), std::move(company)));
  TRY(templates::save_template(ctx.pool(), row));
  return object_response({{"status", "created"}, {"id", row.id}});
}

// GET /get: one template's head.
Reply get_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<TemplateQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const std::string id = query.id.value_or("");
  auto found = TRY(templates::find_template(ctx.pool(), company, id));
  if (!found) return fail(DomainError::not_found("Template", id));
  return json_response(json::Value(head_answer(*found, true)));
}

// GET /for-relation: the relation's last used templates, at most five.
Reply templates_for_relation(RequestContext& ctx) {
  auto company = TRY(query_company(ctx, query_value(ctx, "company_id")));
  const std::string relation = query_value(ctx, "relation_id").value_or("");
  return heads_answer(TRY(templates::templates_for_relation(ctx.pool(), company, relation)));
}

// GET /for-match: the template of a bank line, by counterparty IBAN first, then by name.
Reply match_template(RequestContext& ctx) {
  auto company = TRY(query_company(ctx, query_value(ctx, "company_id")));
  const auto iban = query_value(ctx, "iban");
  const auto name = query_value(ctx, "name");
  std::optional<StoredTemplate> found;
  std::string_view how;
  if (iban && !iban->empty()) {
    found = TRY(templates::match_by_iban(ctx.pool(), company, *iban));
    how = "iban";
  }
  if (!found && name && !name->empty()) {
    found = TRY(templates::match_by_name(ctx.pool(), company, *name));
    how = "name";
  }
  if (!found) return object_response({{"match", nullptr}, {"template", nullptr}});
  json::Value::Object head = head_answer(*found, false);
  head.emplace_back("relation_id", text_or_null(found->relation_id));
  return object_response({{"match", how}, {"template", std::move(head)}});
}

// DELETE /delete: removes one template of the company.
Reply delete_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<TemplateQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const std::string id = query.id.value_or("");
  if (!TRY(templates::delete_template(ctx.pool(), company, id))) {
    return fail(DomainError::not_found("BookingTemplate", id));
  }
  return object_response({{"status", "deleted"}});
}

// A template's result in the run: "booked", or "blocked" with the error answer its failure would
// have had on its own (text, key and parameters), so a client reads both the same way.
json::Value run_item_answer(const templates::RecurringRunItem& item) {
  json::Value answer = to_json_value(item);
  json::Value::Object& members = answer.as_object();
  members.emplace_back("status", item.blocked_by ? "blocked" : "booked");
  if (item.blocked_by) {
    auto reason = json::parse(into_error_response(*item.blocked_by).body);
    if (reason && reason->is_object()) std::ranges::move(reason->as_object(), std::back_inserter(members));
  }
  return answer;
}

// POST /run-recurring: the company's due recurring templates, booked now, each with its result.
Reply run_recurring_templates(RequestContext& ctx) {
  auto body = TRY(ctx.body<RunBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto items = TRY(templates::run_due_templates(ctx.pool(), company));
  std::vector<json::Value> answers;
  answers.reserve(items.size());
  for (const templates::RecurringRunItem& item : items) answers.push_back(run_item_answer(item));
  return list_answer({{"status", "ok"}, {"count", items.size()}}, "items", answers);
}

// POST /run-one: one template booked today, the template itself untouched; a booking like an
// earlier one answers the duplicate warning unless `force=true`.
Reply run_one_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<RunOneBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto outcome = TRY(templates::book_stored_template(ctx.pool(), company, body.id, clock::today_utc(), query.force,
                                                     approval_requester(ctx)));
  if (const auto* duplicate = std::get_if<posting::DuplicateWarning>(&outcome)) {
    return duplicate_warning_answer(*duplicate);
  }
  const auto& posted = std::get<posting::Posted>(outcome);
  json::Value answer = json::Value::object();
  answer.set("status", "created");
  answer.set("transaction_id", posted.id);
  return json_response(with_posted_after_failure(std::move(answer), posted.posted_after_failure));
}

}  // namespace

void mount_templates(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
