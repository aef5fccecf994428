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
#include "api/routes/mobile_capture/capture_form.h"
#include "core/clock.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/optional_member.h"
#include "json/record.h"
#include "mailbox/mailbox_store.h"
#include "storage/audit_log.h"

namespace mendavor::api {
namespace {

Reply upload_mobile_capture(RequestContext& ctx);

const Route kRoutes[] = {
    {"POST", "/", upload_mobile_capture, key_in_company("mailbox.read"), mobile_capture::kCaptureBodyLimit},
};

// The audit details: amount=Some("12,50") category=None bytes=5.
std::string audit_details(const mobile_capture::CaptureForm& form, std::size_t bytes) {
  return "amount=" + debug_optional(form.amount) + " category=" + debug_optional(form.category) +
         " bytes=" + std::to_string(bytes);
}

Reply upload_mobile_capture(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = http::multipart_boundary(ctx.request().header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  TRY(ctx.limit_operation(scopes::kMobileCapture));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::optional<std::string> user = session_user_id(ctx.request());
  auto form =
      TRY(mobile_capture::read_capture_form(ctx.request().body, ctx.request().body_over_limit, std::move(*boundary)));

  const std::size_t bytes = form.content.size();
  const mailbox::MobileCapture capture{.company_id = company,
                                       .sender = user.value_or("mobile"),
                                       .subject = mobile_capture::capture_subject(form),
                                       .filename = form.filename,
                                       .content_type = form.content_type,
                                       .bytes = std::move(form.content),
                                       .amount = form.amount,
                                       .currency = form.currency,
                                       .category = form.category,
                                       .receipt_date = form.receipt_date,
                                       .notes = form.notes,
                                       .captured_by = user};
  const std::int64_t id = TRY(mailbox::store_mobile_capture(ctx.pool(), capture, clock::now()));
  insert_audit_log(ctx.pool(), company, "mobile_capture", "mailbox_message", std::to_string(id),
                   audit_details(form, bytes));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "saved");
  w.key("mailbox_message_id");
  w.integer(id);
  json::optional_member(w, "amount", form.amount);
  w.string_member("currency", form.currency);
  json::optional_member(w, "category", form.category);
  w.string_member("filename", form.filename);
  w.key("bytes");
  w.unsigned_integer(bytes);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_mobile_capture(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
