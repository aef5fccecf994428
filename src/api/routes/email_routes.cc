// The routes of the e-mail module. Both mail a report of the company named in the body (absent or
// null: "default") and need the key report.export there; a mail that does not go is answered by
// mail::mail_error (a refusal the client can act on, 502 for a mail server that failed), and the
// log holds the mail server's own words.
#include "api/routes/email_routes.h"
#include "api/routes/mounts.h"

#include <algorithm>

#include "api/permissions.h"
#include "api/request_context.h"
#include "api/router.h"
#include "core/clock.h"
#include "core/log.h"
#include "json/record.h"
#include "mail/monthly_pl_email.h"
#include "mail/weekly_summary.h"

// The body records live in a named namespace so that their codecs have ordinary linkage.
namespace mendavor::api::email_routes {

struct SendMonthlyPlBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::int32_t year = 0;
  std::uint8_t month = 0;         // the period number; 0 and 13 to 255 are refused by the mail
  std::optional<std::string> to;  // absent, null or "": the setting accountant_email
};

struct SendWeeklySummaryBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::optional<std::string> to;          // absent, null or "": the settings
};

}  // namespace mendavor::api::email_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::email_routes::SendMonthlyPlBody);
MENDAVOR_JSON_RECORD(api::email_routes::SendWeeklySummaryBody);

constexpr FieldDef<api::email_routes::SendMonthlyPlBody> kSendMonthlyPlBodyFields[] = {
    field<&api::email_routes::SendMonthlyPlBody::company_id>("company_id", Presence::Optional),
    field<&api::email_routes::SendMonthlyPlBody::year>("year"),
    field<&api::email_routes::SendMonthlyPlBody::month>("month"),
    field<&api::email_routes::SendMonthlyPlBody::to>("to", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::email_routes::SendMonthlyPlBody, kSendMonthlyPlBodyFields)

constexpr FieldDef<api::email_routes::SendWeeklySummaryBody> kSendWeeklySummaryBodyFields[] = {
    field<&api::email_routes::SendWeeklySummaryBody::company_id>("company_id", Presence::Optional),
    field<&api::email_routes::SendWeeklySummaryBody::to>("to", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::email_routes::SendWeeklySummaryBody, kSendWeeklySummaryBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using email_routes::SendMonthlyPlBody;
using email_routes::SendWeeklySummaryBody;

Reply send_monthly_pl(RequestContext& ctx);
Reply send_weekly_summary(RequestContext& ctx);

// Mailing a report hands it out, as an export does.
constexpr Permission kExportReports = key_in_company("report.export");

const Route kRoutes[] = {
    {"POST", "/send-monthly-pl", send_monthly_pl, kExportReports},
    {"POST", "/send-weekly-summary", send_weekly_summary, kExportReports},
};

std::optional<std::string_view> given(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// {"status":"sent","to":...}, or why not.
Reply sent_answer(const std::expected<std::string, mail::MailFailure>& sent) {
  if (!sent) return fail(mail::mail_error(sent.error()));
  return object_response({{"status", "sent"}, {"to", *sent}});
}

// POST /send-monthly-pl {company_id?, year, month, to?}
Reply send_monthly_pl(RequestContext& ctx) {
  auto body = TRY(ctx.body<SendMonthlyPlBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto slot = TRY(ctx.enter_peer_call());
  return sent_answer(
      mail::send_monthly_pl_email(ctx.pool(), *TRY(ctx.master_key()), company, body.year, body.month, given(body.to)));
}

// POST /send-weekly-summary {company_id?, to?}: the week before this one (local date).
Reply send_weekly_summary(RequestContext& ctx) {
  auto body = TRY(ctx.body<SendWeeklySummaryBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto slot = TRY(ctx.enter_peer_call());
  return sent_answer(mail::send_weekly_summary_email(ctx.pool(), *TRY(ctx.master_key()), company, given(body.to),
                                                     clock::today_local()));
}

}  // namespace

DomainError email_send_failed(const mail::MailFailure& failure) {
  log::warn("mail not sent: {}", failure.detail);
  std::string reason = failure.reason;
  std::ranges::replace(reason, '|', ' ');
  std::ranges::replace(reason, '&', ' ');
  return validation_error("error.email_send_failed|reason=" + reason);
}

void mount_email(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
