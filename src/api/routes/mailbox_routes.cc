// The routes of the receipt mailbox. The message list acts on the query's company; dismissal,
// processing and the attachment download on the company of the message the path names.
// Poll-now and the connection test act on the body's company; the filter list and delete on the
// query's, create and update on the body's. Every write needs `mailbox.read` in that company.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/mailbox/attachment_download.h"
#include "api/routes/mailbox/mailbox_records.h"
#include "core/log.h"
#include "json/record.h"
#include "mailbox/mailbox_store.h"
#include "mailbox/poll.h"
#include "ocr_client/ocr_engines.h"
#include "storage/settings.h"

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
  const std::string status = query.status.value_or("pending");
  auto messages = TRY(mailbox::list_mailbox_messages(
      ctx.pool(), company, status == "all" ? std::nullopt : std::optional<std::string_view>(status)));
  json::Writer writer;
  writer.begin_object();
  writer.key("items");
  json::Codec<std::vector<mailbox::MailboxMessage>>::write(writer, messages);
  writer.string_member("status_filter", status);
  writer.end_object();
  return json_text_response(std::move(writer).take());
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

// The receipt fields of the first item of a batch answer that carries `parsed`; nothing when that
// one is null (the service could not read the file) or no item carries it.
const json::Value* draft_of(const json::Value& answer) {
  const json::Value* items = answer.find("items");
  if (!items || !items->is_array()) return nullptr;
  for (const json::Value& item : items->as_array()) {
    const json::Value* parsed = item.find("parsed");
    if (parsed) return parsed->is_null() ? nullptr : parsed;
  }
  return nullptr;
}

void write_member_or_null(json::Writer& writer, std::string_view name, const json::Value* value) {
  writer.key(name);
  if (value) {
    writer.value(*value);
  } else {
    writer.null();
  }
}

// POST /messages/{id}/process: every attachment in one batch call to the OCR service of the
// message's company; the message becomes "processed" (whatever the single files gave), or "error"
// with the call's failure in the system's words when the call fails (answered 502). Nothing of the
// result is stored.
Reply process_mailbox_message(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto company = TRY(message_company_access(ctx, id));
  auto files = TRY(mailbox::mailbox_message_files(ctx.pool(), id));
  json::Writer writer;
  writer.begin_object();
  writer.string_member("status", "processed");
  writer.key("id");
  writer.integer(id);
  if (files.empty()) {
    TRY(mailbox::set_mailbox_message_status(ctx.pool(), id, mailbox::MailboxMessageStatus::Processed));
    writer.key("items");
    writer.begin_array();
    writer.end_array();
    writer.key("draft");
    writer.null();
    writer.end_object();
    return json_text_response(std::move(writer).take());
  }

  const std::string service_url =
      storage::get_setting(ctx.pool(), company, "pirvo_service_url", ocr_client::kDefaultServiceUrl);
  std::vector<ocr_client::BatchItem> items;
  items.reserve(files.size());
  for (auto& [filename, bytes] : files) {
    items.push_back({std::move(filename), std::string(bytes.begin(), bytes.end())});
    bytes = {};
  }
  auto answer = ocr_client::ocr_batch_via_service(service_url, items);
  if (!answer) {
    log::warn("mailbox message {}: OCR batch failed: {}", id, answer.error());
    const std::string reason = ocr_client::failure_reason(answer.error());
    (void)mailbox::set_mailbox_message_error(ctx.pool(), id, reason);
    return fail(DomainError::peer_failed("error.ocr.service_failed", reason));
  }
  TRY(mailbox::set_mailbox_message_status(ctx.pool(), id, mailbox::MailboxMessageStatus::Processed));
  writer.key("items");
  if (const json::Value* batch_items = answer->find("items")) {
    writer.value(*batch_items);
  } else {
    writer.begin_array();
    writer.end_array();
  }
  write_member_or_null(writer, "succeeded", answer->find("succeeded"));
  write_member_or_null(writer, "failed", answer->find("failed"));
  write_member_or_null(writer, "draft", draft_of(*answer));
  writer.end_object();
  return json_text_response(std::move(writer).take());
}

// GET /attachments/{id}: the stored file as a download (attachment_download.h for its headers).
Reply download_mailbox_attachment(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto attachment = TRY(mailbox::load_mailbox_attachment(ctx.pool(), id));
  if (!attachment) return fail(DomainError::not_found("MailboxAttachment", std::to_string(id)));
  TRY(ctx.require_exact_company_access(attachment->company_id));
  return mailbox_routes::attachment_response(std::move(*attachment));
}

// POST /poll-now: the poll's counts, or {"status":"skipped","reason":"mailbox_not_configured"}.
Reply poll_mailbox_now(RequestContext& ctx) {
  auto body = TRY(ctx.body<PollNowBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto polled = TRY(mailbox::poll_company_mailbox(ctx.pool(), *TRY(ctx.master_key()), company));
  json::Writer writer;
  writer.begin_object();
  if (!polled.configured) {
    writer.string_member("status", "skipped");
    writer.string_member("reason", "mailbox_not_configured");
  } else {
    writer.string_member("status", "ok");
    writer.key("fetched");
    writer.integer(polled.fetched);
    writer.key("saved");
    writer.integer(polled.saved);
    writer.key("skipped");
    writer.integer(polled.skipped);
  }
  writer.end_object();
  return json_text_response(std::move(writer).take());
}

// POST /test-connection: connect, log in, select the folder, log out; reads and marks no mail.
Reply test_mailbox_connection(RequestContext& ctx) {
  auto body = TRY(ctx.body<PollNowBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto config = TRY(mailbox::load_mailbox_config(ctx.pool(), *TRY(ctx.master_key()), company));
  if (!config) return std::unexpected(DomainError::validation("error.mailbox.not_configured"));
  auto session = mailbox::open_mailbox_session(*config);
  if (!session) {
    log::warn("mailbox test of {}: {}", company, session.error().message());
    return std::unexpected(
        DomainError::validation("error.mailbox.connection_failed|reason=" + std::string(session.error().reason())));
  }
  session->logout();
  return ok_response();
}

Result<void> check_require_attachment(const FilterBody& body) {
  const std::string& value = body.require_attachment;
  if (value == "any" || value == "yes" || value == "no") return {};
  return std::unexpected(DomainError::validation("error.invalid_attachment_req"));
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
  TRY(check_require_attachment(body));
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto id = TRY(mailbox::create_mailbox_filter(ctx.pool(), company, filter_of(std::move(body))));
  return json_text_response(R"({"id":)" + std::to_string(id) + "}");
}

// PUT /filters/{id}: every field from the body (absent ones take their defaults); an unknown id,
// or another company's, changes nothing and is answered the same.
Reply update_mailbox_filter(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto body = TRY(ctx.body<FilterBody>());
  TRY(check_require_attachment(body));
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(mailbox::update_mailbox_filter(ctx.pool(), company, id, filter_of(std::move(body))));
  return ok_response();
}

// DELETE /filters/{id}: answered the same whether or not a filter was deleted.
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
