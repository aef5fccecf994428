// The routes of the receipt mailbox. Poll-now and the connection test act on the body's company;
// the filter list and delete on the query's, create and update on the body's. Every write needs
// `mailbox.read` in that company.
#include "api/routes/mailbox_routes.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/mailbox/mailbox_records.h"
#include "json/record.h"
#include "mailbox/mailbox_store.h"
#include "mailbox/poll.h"

namespace mendavor::api {
namespace {

Reply poll_mailbox_now(RequestContext& ctx);
Reply test_mailbox_connection(RequestContext& ctx);
Reply list_mailbox_filters(RequestContext& ctx);
Reply create_mailbox_filter(RequestContext& ctx);
Reply update_mailbox_filter(RequestContext& ctx);
Reply delete_mailbox_filter(RequestContext& ctx);

constexpr Permission kMailbox = key_in_company("mailbox.read");

const Route kRoutes[] = {
    {"POST", "/poll-now", poll_mailbox_now, kMailbox},
    {"POST", "/test-connection", test_mailbox_connection, kMailbox},
    {"GET", "/filters", list_mailbox_filters},
    {"POST", "/filters", create_mailbox_filter, kMailbox},
    {"PUT", "/filters/{id}", update_mailbox_filter, kMailbox},
    {"DELETE", "/filters/{id}", delete_mailbox_filter, kMailbox},
};

http::Response ok_response() { return json_text_response(R"({"status":"ok"})"); }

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
    return std::unexpected(DomainError::validation("error.mailbox.connection_failed|reason=" + session.error().message()));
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

void mount_mailbox(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
