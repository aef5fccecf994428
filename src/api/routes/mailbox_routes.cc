// The routes of the receipt mailbox. The message list acts on the query's company; dismissal,
// processing and the attachment download on the company of the message the path names.
// Poll-now and the connection test act on the body's company; the filter list and delete on the
// query's, create and update on the body's. Every write needs `mailbox.read` in that company.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/mailbox/mailbox_records.h"
#include "core/query_fields.h"
#include "json/record.h"
#include "mailbox/attachment_download.h"
#include "mailbox/filters.h"
#include "mailbox/mailbox_store.h"
#include "mailbox/message_processing.h"
#include "mailbox/poll.h"

namespace mendavor::api {
namespace {

Reply list_mailbox_messages(RequestContext& ctx);
Reply dismiss_mailbox_message(RequestContext& ctx);
Reply process_mailbox_message(RequestContext& ctx);
Reply download_mailbox_attachment(RequestContext& ctx);
Reply poll_mailbox_now(RequestContext& ctx);
Reply test_mailbox_connection(RequestContext& ctx);
Reply list_mailbox_filters(RequestContext& ctx);
Reply create_mailbox_filter(RequestContext& ctx);
Reply update_mailbox_filter(RequestContext& ctx);
Reply delete_mailbox_filter(RequestContext& ctx);

constexpr Permission kMailbox = key_in_company("mailbox.read");

const Route kRoutes[] = {
    {"GET", "/messages", list_mailbox_messages},
    {"POST", "/messages/{id}/dismiss", dismiss_mailbox_message, kMailbox},
    {"POST", "/messages/{id}/process", process_mailbox_message, kMailbox},
    {"GET", "/attachments/{id}", download_mailbox_attachment},
    {"POST", "/poll-now", poll_mailbox_now, kMailbox},
    {"POST", "/test-connection", test_mailbox_connection, kMailbox},
    {"GET", "/filters", list_mailbox_filters},
    {"POST", "/filters", create_mailbox_filter, kMailbox},
    {"PUT", "/filters/{id}", update_mailbox_filter, kMailbox},
    {"DELETE", "/filters/{id}", delete_mailbox_filter, kMailbox},
};

http::Response ok_response() {
  return json_text_response(R"({"status":"ok"})");
}

DomainError message_not_found(std::int64_t id) {
  return DomainError::not_found("MailboxMessage", std::to_string(id));
}

// The company of message `id`, once the caller may act on it (and, on a write, holds its key
// there). NotFound when there is no such message.
Result<std::string> message_company_access(RequestContext& ctx, std::int64_t id) {
  auto company = TRY(mailbox::mailbox_message_company(ctx.pool(), id));
  if (!company) return std::unexpected(message_not_found(id));
  return ctx.require_exact_company_access(*company);
}

// GET /messages?company_id=&status=: {"items":[...],"status_filter":...}, at most 200 messages,
// newest first; `status` "pending" when absent, "all" for every status.
Reply list_mailbox_messages(RequestContext& ctx) {
  auto query = TRY(ctx.query<MessageListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string status = TRY(
      checked_query_choice(query.status, "status", {"pending", "processed", "dismissed", "error", "all"}, "pending"));
  auto messages = TRY(mailbox::list_mailbox_messages(
      ctx.pool(), company, status == "all" ? std::nullopt : std::optional<std::string_view>(status)));
  return list_answer({}, "items", messages, {{"status_filter", status}});
}

// POST /messages/{id}/dismiss: {"status":"dismissed","id":id} from any status; the attachments and
// an earlier error text stay.
Reply dismiss_mailbox_message(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  TRY(message_company_access(ctx, id));
  if (!TRY(mailbox::set_mailbox_message_status(ctx.pool(), id, mailbox::MailboxMessageStatus::Dismissed))) {
    return fail(message_not_found(id));
  }
  return json_text_response(R"({"status":"dismissed","id":)" + std::to_string(id) + "}");
}

// POST /messages/{id}/process: every attachment in one batch call to the OCR service of the
// message's company; the message becomes "processed" (whatever the single files gave), or "error"
// with the call's failure in the system's words when the call fails (answered 502); "succeeded"
// and "failed" only when there were files. Nothing of the result is stored.
Reply process_mailbox_message(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto company = TRY(message_company_access(ctx, id));
  auto slot = TRY(ctx.enter_peer_call());
  auto outcome = TRY(mailbox::process_mailbox_message(ctx.pool(), company, id));
  json::Value::Object answer{{"status", "processed"}, {"id", id}, {"items", std::move(outcome.items)}};
  if (outcome.succeeded) answer.emplace_back("succeeded", std::move(*outcome.succeeded));
  if (outcome.failed) answer.emplace_back("failed", std::move(*outcome.failed));
  answer.emplace_back("draft", outcome.draft.value_or(json::Value()));
  return json_response(json::Value(std::move(answer)));
}

// GET /attachments/{id}: the stored file as a download under the type and name of
// mailbox/attachment_download.h, with the sandbox policy.
Reply download_mailbox_attachment(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto attachment = TRY(mailbox::load_mailbox_attachment(ctx.pool(), id));
  if (!attachment) return fail(DomainError::not_found("MailboxAttachment", std::to_string(id)));
  TRY(ctx.require_exact_company_access(attachment->company_id));
  http::Response response;
  response.headers.set("content-type", mailbox::download_content_type(attachment->content_type));
  response.headers.set("content-disposition",
                       "attachment; filename=\"" + mailbox::download_file_name(attachment->filename) + "\"");
  response.headers.set("content-security-policy", "sandbox");
  response.body = std::move(attachment->bytes);
  return response;
}

// POST /poll-now: the poll's counts, or {"status":"skipped","reason":"mailbox_not_configured"}.
Reply poll_mailbox_now(RequestContext& ctx) {
  auto body = TRY(ctx.body<PollNowBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto slot = TRY(ctx.enter_peer_call());
  auto polled = TRY(mailbox::poll_company_mailbox(ctx.pool(), *TRY(ctx.master_key()), company));
  if (!polled.configured) return object_response({{"status", "skipped"}, {"reason", "mailbox_not_configured"}});
  return object_response(
      {{"status", "ok"}, {"fetched", polled.fetched}, {"saved", polled.saved}, {"skipped", polled.skipped}});
}

// POST /test-connection: connect, log in, select the folder, log out; reads and marks no mail.
Reply test_mailbox_connection(RequestContext& ctx) {
  auto body = TRY(ctx.body<PollNowBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto slot = TRY(ctx.enter_peer_call());
  TRY(mailbox::test_mailbox_connection(ctx.pool(), *TRY(ctx.master_key()), company));
  return ok_response();
}

mailbox::MailboxFilterRow filter_of(FilterBody body) {
  return {0,
          std::move(body.name),
          body.enabled,
          std::move(body.sender_pattern),
          std::move(body.subject_pattern),
          std::move(body.require_attachment),
          body.sort_order};
}

// GET /filters: {"items":[...]} by sort_order, then id; disabled filters too.
Reply list_mailbox_filters(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(mailbox::list_mailbox_filters(ctx.pool(), company)));
}

// POST /filters: {"id": the new filter's id}.
Reply create_mailbox_filter(RequestContext& ctx) {
  auto body = TRY(ctx.body<FilterBody>());
  TRY(mailbox::check_require_attachment(body.require_attachment));
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto id = TRY(mailbox::create_mailbox_filter(ctx.pool(), company, filter_of(std::move(body))));
  return json_text_response(R"({"id":)" + std::to_string(id) + "}");
}

// PUT /filters/{id}: every field from the body (absent ones take their defaults); 404 for an
// unknown id, or another company's.
Reply update_mailbox_filter(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto body = TRY(ctx.body<FilterBody>());
  TRY(mailbox::check_require_attachment(body.require_attachment));
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(mailbox::update_mailbox_filter(ctx.pool(), company, id, filter_of(std::move(body))));
  return ok_response();
}

// DELETE /filters/{id}: 404 for an unknown id, or another company's.
Reply delete_mailbox_filter(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(mailbox::delete_mailbox_filter(ctx.pool(), company, id));
  return ok_response();
}

}  // namespace

void mount_mailbox(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
