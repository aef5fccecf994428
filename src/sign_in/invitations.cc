// Client invitations and their acceptance.
#include "sign_in/invitations.h"

#include <chrono>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "sign_in/account_mail.h"
#include "sign_in/public_address.h"
#include "storage/audit_log.h"
#include "storage/settings.h"
#include "users/access_rules.h"

namespace mendavor::sign_in {
namespace {

constexpr auto kInviteLifetime = std::chrono::days(7);
constexpr std::string_view kAcceptPage = "/klant-accept.html?token=";
constexpr std::size_t kMinInvitePasswordBytes = 8;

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
bool mail_invitation(storage::Pool& pool, const secrets::MasterKey& key, std::string_view to,
                     std::string_view company_id, std::string_view name, std::string_view link) {
  const std::string company = storage::get_setting(pool, company_id, "company_name", company_id);
  auto sent = send_account_mail(pool, key, to, company + " \u2014 uitnodiging Mendavor klant-portal",
                                invite_mail_body(name, company, link));
  if (!sent) log::warn("invite-mail mislukt: {}", sent.error());
  return sent.has_value();
}

}  // namespace

Result<SentInvitation> invite_client(storage::Pool& pool, const secrets::MasterKey& key, ClientInvitation invitation,
                                     std::string_view invited_by) {
  const std::string email = lower_case_unicode(trim_white_space(invitation.email));
  if (email.find('@') == std::string::npos) return fail(DomainError::validation("error.invite.invalid_email"));
  const std::string name(trim_white_space(invitation.display_name));
  if (name.empty()) return fail(DomainError::validation("error.invite.no_name"));
  const std::string& company_id = invitation.company_id;
  TRY(users::require_existing_company(pool, company_id));
  const std::vector<std::string> groups = TRY(invite_groups(pool, company_id, std::move(invitation.group_ids)));

  SentInvitation sent{.token = TRY(crypto::new_uuid_v4()),
                      .expires_at = clock::to_rfc3339(clock::now() + kInviteLifetime)};
  TRY(users::insert_invite(pool, {.token_digest = crypto::sha256_hex(sent.token),
                                  .company_id = company_id,
                                  .email = email,
                                  .display_name = name,
                                  .group_ids_json = json_strings(groups),
                                  .invited_by = std::string(invited_by),
                                  .expires_at = sent.expires_at}));
  sent.accept_url = public_base_url(pool) + std::string(kAcceptPage) + sent.token;
  sent.mail_status = mail_invitation(pool, key, email, company_id, name, sent.accept_url) ? "sent" : "failed";
  insert_audit_log(pool, company_id, "client_invite", "user", email,
                   fmt::format("mail={} expires={}", sent.mail_status, sent.expires_at));
  return sent;
}

Result<AcceptedAccount> accept_invitation(storage::Pool& pool, std::string_view token, std::string_view password) {
  if (password.size() < kMinInvitePasswordBytes) {
    return fail(DomainError::validation("error.invite.password_too_short"));
  }
  // Checked before the costly hash; checked again under the write lock by the acceptance.
  TRY(users::find_open_invite(pool, token));
  AcceptedAccount account{.user_id = TRY(crypto::new_uuid_v4())};
  const std::string password_hash = TRY(crypto::hash_password(password));
  account.invite = TRY(users::accept_invite(pool, token, account.user_id, password_hash));
  insert_audit_log(pool, account.invite.company_id, "client_invite_accepted", "user", account.user_id,
                   account.invite.email);
  return account;
}

}  // namespace mendavor::sign_in
