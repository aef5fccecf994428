// The inviting side of a client invitation: an administrator with `admin.users` invites a client
// into one company by e-mail. The row is stored under the SHA-256 digest of its token (the token
// itself travels only in the mailed link and in the answer to the administrator), which is how
// the accepting routes look it up (invite_handlers.cc).
//
// The invitation grants the company's `Klant` group, or the groups the administrator names; those
// must be groups of the invited company, so an invitation never grants rights elsewhere.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "storage/settings.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {
namespace {

constexpr auto kInviteLifetime = std::chrono::days(7);
constexpr std::string_view kAcceptPage = "/klant-accept.html?token=";

// The groups the invitation grants: those named (each a group of the company, repeats kept), else
// the company's system group `Klant`.
Result<std::vector<std::string>> invite_groups(storage::Pool& pool, std::string_view company_id,
                                               std::optional<std::vector<std::string>> named) {
  if (named && !named->empty()) {
    for (const std::string& group_id : *named) {
      if (!TRY(users::company_has_group(pool, company_id, group_id))) {
        return fail(DomainError::validation("error.invite.invalid_group|group=" + group_id));
      }
    }
    return std::move(*named);
  }
  auto klant = TRY(users::klant_group_id(pool, company_id));
  if (!klant) return fail(DomainError::validation("error.invite.no_klant_group"));
  return std::vector<std::string>{std::move(*klant)};
}

std::string json_strings(const std::vector<std::string>& items) {
  json::Writer w;
  w.begin_array();
  for (const std::string& item : items) w.string(item);
  w.end_array();
  return std::move(w).take();
}

// The link to the front end's acceptance page: under `public_base_url` of company `default`
// (trailing "/" removed) when set, else relative to the server's own address.
std::string accept_link(storage::Pool& pool, std::string_view token) {
  std::string base = storage::get_setting(pool, "default", "public_base_url", "");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(kAcceptPage) + std::string(token);
}

std::string invite_mail_body(std::string_view name, std::string_view company, std::string_view link) {
  return fmt::format(
      "Beste {0},\n\n"
      "{1} heeft een klant-portal voor je klaargezet in Mendavor.\n"
      "Via deze omgeving kun je:\n"
      "- Bonnen en facturen uploaden zodat je accountant ze direct verwerkt\n"
      "- Je administratie meekijken (read-only)\n"
      "- Boekingen markeren als 'privé' zodat ze niet zakelijk worden verwerkt\n\n"
      "Klik onderstaande link om een wachtwoord te kiezen en in te loggen:\n\n"
      "{2}\n\n"
      "De link is 7 dagen geldig. Zie 'm je niet? Check je spam-map.\n\n"
      "Vragen? Stuur ze rechtstreeks naar {1}.\n",
      name, company, link);
}

// Sends the invitation mail; true when it went out. A failure is logged.
bool mail_invitation(const RequestContext& ctx, std::string_view to, std::string_view company_id, std::string_view name,
                     std::string_view link) {
  const std::string company = storage::get_setting(ctx.pool(), company_id, "company_name", company_id);
  auto sent = send_account_mail(ctx, to, company + " \u2014 uitnodiging Mendavor klant-portal",
                                invite_mail_body(name, company, link));
  if (!sent) log::warn("invite-mail mislukt: {}", sent.error());
  return sent.has_value();
}

}  // namespace

// POST /invite-client: {"status":"invited","token","expires_at","accept_url","mail_status"}. A
// mail that cannot be sent leaves the invitation stored and open ("failed").
Reply invite_client(RequestContext& ctx) {
  auto body = TRY(ctx.body<InviteClientBody>());
  const std::string invited_by = TRY(ctx.require_global_permission("admin.users"));
  const std::string email = lower_case_unicode(trim_white_space(body.email));
  if (email.find('@') == std::string::npos) return fail(DomainError::validation("error.invite.invalid_email"));
  const std::string name(trim_white_space(body.display_name));
  if (name.empty()) return fail(DomainError::validation("error.invite.no_name"));
  storage::Pool& pool = ctx.pool();
  const std::vector<std::string> groups = TRY(invite_groups(pool, body.company_id, std::move(body.group_ids)));

  const std::string token = TRY(crypto::new_uuid_v4());
  const std::string expires_at = clock::to_rfc3339(clock::now() + kInviteLifetime);
  TRY(users::insert_invite(pool, {.token_digest = crypto::sha256_hex(token),
                                  .company_id = body.company_id,
                                  .email = email,
                                  .display_name = name,
                                  .group_ids_json = json_strings(groups),
                                  .invited_by = invited_by,
                                  .expires_at = expires_at}));
  const std::string link = accept_link(pool, token);
  const std::string_view mail_status = mail_invitation(ctx, email, body.company_id, name, link) ? "sent" : "failed";
  insert_audit_log(pool, body.company_id, "client_invite", "user", email,
                   fmt::format("mail={} expires={}", mail_status, expires_at));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "invited");
  w.string_member("token", token);
  w.string_member("expires_at", expires_at);
  w.string_member("accept_url", link);
  w.string_member("mail_status", mail_status);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
