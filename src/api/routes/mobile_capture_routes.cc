// POST /api/v1/mobile-capture?company_id=: stores a photographed receipt as a pending message of
// the company's receipt mailbox (mailbox_store.h) and answers what was saved.
//
// Who may: the caller must reach the company and hold `mailbox.read` there, the key of every
// write to the receipt mailbox. The operation limiter counts every attempt that gets past the
// form check, failed ones too.
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "core/clock.h"
#include "http/multipart.h"
#include "mailbox/capture_form.h"
#include "storage/audit_log.h"

namespace mendavor::api {
namespace {

Reply upload_mobile_capture(RequestContext& ctx);

constexpr http::BodyLimit kCaptureBodyLimit{mailbox::kMaxCaptureBody, http::BodyLimit::Exceeded::deliver};

const Route kRoutes[] = {
    {"POST", "/", upload_mobile_capture, key_in_company("mailbox.read"), kCaptureBodyLimit},
};

Reply upload_mobile_capture(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  TRY(ctx.limit_operation(scopes::kMobileCapture));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::optional<std::string> user = session_user_id(ctx.request());
  auto form = TRY(mailbox::read_capture_form(ctx.request().body, ctx.request().body_over_limit, std::move(boundary)));
  const std::size_t bytes = form.content.size();
  const std::int64_t id =
      TRY(mailbox::store_mobile_capture(ctx.pool(), mailbox::capture_message(form, company, user), clock::now()));
  insert_audit_log(ctx.pool(), company, "mobile_capture", "mailbox_message", std::to_string(id),
                   mailbox::capture_audit_details(form, bytes));

  return object_response({{"status", "saved"},
                          {"mailbox_message_id", id},
                          {"amount", text_or_null(form.amount)},
                          {"currency", form.currency},
                          {"category", text_or_null(form.category)},
                          {"filename", form.filename},
                          {"bytes", bytes}});
}

}  // namespace

void mount_mobile_capture(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
