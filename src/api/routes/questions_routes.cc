// The question threads on bookings: the routes, their request records and the JSON forms of the
// threads' records.
//
// Posting names its company in the body, which the authentication gate never sees, so every
// route asks company access on the company it works on before the thread rule
// (has_question_access); resolve and reopen also need `booking.review` there.
#include "api/routes/questions_routes.h"
#include "api/routes/mounts.h"

#include <algorithm>
#include <array>
#include <set>

#include "api/app_state.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/question_store.h"
#include "core/clock.h"
#include "core/query_fields.h"
#include "json/record.h"
#include "users/access_rules.h"

namespace mendavor::api {

// GET /questions/threads: the company and which threads.
struct ThreadListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> status;
};

// POST /transactions/{id}/questions: the company (absent or null: "default") and the text.
struct PostMessageBody {
  std::optional<std::string> company_id;
  std::string body;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ThreadListQuery);
MENDAVOR_JSON_RECORD(api::PostMessageBody);
MENDAVOR_JSON_RECORD(collaboration::questions::ThreadSummary);
MENDAVOR_JSON_RECORD(collaboration::questions::Message);

constexpr FieldDef<api::ThreadListQuery> kThreadListQueryFields[] = {
    field<&api::ThreadListQuery::company_id>("company_id", Presence::Optional),
    field<&api::ThreadListQuery::status>("status", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::ThreadListQuery, kThreadListQueryFields)

constexpr FieldDef<api::PostMessageBody> kPostMessageBodyFields[] = {
    field<&api::PostMessageBody::company_id>("company_id", Presence::Optional),
    field<&api::PostMessageBody::body>("body"),
};
MENDAVOR_JSON_FIELDS(api::PostMessageBody, kPostMessageBodyFields)

using collaboration::questions::Message;
using collaboration::questions::ThreadSummary;

constexpr FieldDef<ThreadSummary> kThreadSummaryFields[] = {
    field<&ThreadSummary::transaction_id>("transaction_id"),
    field<&ThreadSummary::status>("status"),
    field<&ThreadSummary::last_message_at>("last_message_at"),
    field<&ThreadSummary::last_message_by_role>("last_message_by_role", Presence::Optional),
    field<&ThreadSummary::resolved_at>("resolved_at", Presence::Optional),
    field<&ThreadSummary::tx_date>("tx_date", Presence::Optional),
    field<&ThreadSummary::tx_description>("tx_description", Presence::Optional),
    field<&ThreadSummary::journal_id>("journal_id", Presence::Optional),
    field<&ThreadSummary::msg_count>("msg_count"),
};
MENDAVOR_JSON_FIELDS(ThreadSummary, kThreadSummaryFields)

constexpr FieldDef<Message> kMessageFields[] = {
    field<&Message::id>("id"),
    field<&Message::author_user_id>("author_user_id"),
    field<&Message::author_display_name>("author_display_name"),
    field<&Message::author_role>("author_role"),
    field<&Message::body>("body"),
    field<&Message::created_at>("created_at"),
};
MENDAVOR_JSON_FIELDS(Message, kMessageFields)

}  // namespace mendavor::json

namespace mendavor::api {

namespace questions = collaboration::questions;

namespace {

constexpr std::array<std::string_view, 2> kReadKeys = {"client.view", "report.view"};
constexpr std::array<std::string_view, 4> kWriteKeys = {"client.view", "booking.review", "booking.update",
                                                        "booking.create"};

}  // namespace

bool has_question_access(const AppState& state, const http::Request& request, std::string_view company_id, bool write) {
  if (state.single_user) return true;
  auto user = session_user_id(request);
  if (!user) return false;
  const std::set<std::string> held = users::user_permission_keys(state.pool.pool(), company_id, *user);
  auto holds = [&](std::string_view key) { return held.contains(std::string(key)); };
  if (write) return std::any_of(kWriteKeys.begin(), kWriteKeys.end(), holds);
  return std::any_of(kReadKeys.begin(), kReadKeys.end(), holds);
}

namespace {

Reply list_question_threads(RequestContext& ctx);
Reply get_question_thread(RequestContext& ctx);
Reply post_question_message(RequestContext& ctx);
Reply resolve_question_thread(RequestContext& ctx);
Reply reopen_question_thread(RequestContext& ctx);

// Posting needs one of several keys (has_question_access), which one Permission cannot name;
// resolving and reopening mark a question dealt with, a review step.
constexpr Permission kPostPermission = no_key(
    "checks its own keys: client.view, booking.review, booking.update or booking.create in the company "
    "(has_question_access)");
constexpr Permission kResolvePermission = key_in_company("booking.review");

const Route kRoutes[] = {
    {"GET", "/transactions/{id}/questions", get_question_thread},
    {"POST", "/transactions/{id}/questions", post_question_message, kPostPermission},
    {"POST", "/transactions/{id}/questions/resolve", resolve_question_thread, kResolvePermission},
    {"POST", "/transactions/{id}/questions/reopen", reopen_question_thread, kResolvePermission},
    {"GET", "/questions/threads", list_question_threads},
};

constexpr std::string_view kPermissionDenied = "error.permission_denied";

// The company a question request works on, exactly as sent ("default" when absent), once the
// caller reaches it and may read or write its threads.
Result<std::string> question_company(const RequestContext& ctx, const std::optional<std::string>& company, bool write) {
  auto reached = TRY(ctx.require_sent_company_access(company));
  if (!has_question_access(ctx.state(), ctx.request(), reached, write)) {
    return fail(DomainError::access_denied(std::string(kPermissionDenied)));
  }
  return reached;
}

// The session user of a resolve or reopen, who must be an accountant.
Result<std::string> resolving_accountant(const RequestContext& ctx) {
  auto user = session_user_id(ctx.request());
  if (!user) return fail(DomainError::auth_failed("error.unauthorized"));
  if (questions::question_role(ctx.pool(), *user) != questions::kAccountant) {
    return fail(DomainError::access_denied("error.question.client_cannot_resolve"));
  }
  return std::move(*user);
}

Reply list_question_threads(RequestContext& ctx) {
  auto query = TRY(ctx.query<ThreadListQuery>());
  auto company = TRY(question_company(ctx, query.company_id, false));
  auto threads = TRY(questions::list_threads(
      ctx.pool(), company,
      questions::thread_filter_of(TRY(checked_optional_choice(query.status, "status", {"open", "resolved", "all"})))));
  return items_response(threads);
}

Reply get_question_thread(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(question_company(ctx, query.company_id, false));
  TRY(questions::require_booking(ctx.pool(), company, id));
  auto messages = TRY(questions::thread_messages(ctx.pool(), company, id));
  auto thread = TRY(questions::thread_state(ctx.pool(), company, id));
  // The thread's status is "none" when the booking has no thread.
  json::Value::Object state{{"status", thread ? thread->status : "none"}};
  if (thread) {
    state.emplace_back("last_message_at", thread->last_message_at);
    state.emplace_back("last_message_by_role", text_or_null(thread->last_message_by_role));
    state.emplace_back("resolved_at", text_or_null(thread->resolved_at));
  }
  return list_answer({}, "messages", messages, {{"thread", std::move(state)}});
}

Reply post_question_message(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto body = TRY(ctx.body<PostMessageBody>());
  auto company = TRY(question_company(ctx, body.company_id, true));
  auto text = TRY(questions::message_text(body.body));
  auto user = session_user_id(ctx.request());
  if (!user) return fail(DomainError::auth_failed("error.unauthorized"));

  questions::NewMessage message{
      .company_id = company,
      .transaction_id = id,
      .author_user_id = *user,
      .author_display_name = questions::display_name_of(ctx.pool(), *user),
      .author_role = questions::question_role(ctx.pool(), *user),
      .body = std::move(text),
      .created_at = clock::now_rfc3339(),
  };
  const std::int64_t message_id = TRY(questions::post_message(ctx.pool(), message));
  return object_response({{"status", "posted"},
                          {"id", message_id},
                          {"author_role", message.author_role},
                          {"created_at", message.created_at}});
}

Reply resolve_question_thread(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto user = TRY(resolving_accountant(ctx));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string resolved_at = clock::now_rfc3339();
  TRY(questions::resolve_thread(ctx.pool(), company, id, user, resolved_at));
  return object_response({{"status", "resolved"}, {"resolved_at", resolved_at}});
}

Reply reopen_question_thread(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  TRY(resolving_accountant(ctx));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(questions::reopen_thread(ctx.pool(), company, id));
  return json_text_response(R"({"status":"reopened"})");
}

}  // namespace

void mount_questions(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
