// The invitee's side of an invitation: what it is for, and its acceptance into an account. The
// rows and the rules of an open invitation are the users room's (users/self_service_store.h).
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::size_t kMinInvitePasswordBytes = 8;

}  // namespace

// GET /invite-info?token=...
Reply invite_info(RequestContext& ctx) {
  auto query = TRY(ctx.query<InviteInfoQuery>());
  const users::InviteInfo invite = TRY(users::find_open_invite(ctx.pool(), query.token));
  json::Writer w;
  w.begin_object();
  w.key("email");
  w.string(invite.email);
  w.key("display_name");
  w.string(invite.display_name);
  w.key("company_name");
  w.string(invite.company_name);
  w.key("expires_at");
  w.string(invite.expires_at);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /accept-invite: an active account of the invitation's company, named by the invited
// e-mail address, with the chosen password. The account, its company link, its groups and the
// used mark are one transaction that re-checks the invitation under the write lock, so an
// invitation makes one account or none. Only groups of the invitation's own company are joined.
Reply accept_invite(RequestContext& ctx) {
  auto body = TRY(ctx.body<AcceptInviteBody>());
  if (body.password.size() < kMinInvitePasswordBytes) {
    return fail(DomainError::validation("error.invite.password_too_short"));
  }
  storage::Pool& pool = ctx.pool();
  // Checked before the costly hash; checked again under the write lock by the acceptance.
  TRY(users::find_open_invite(pool, body.token));

  const std::string user_id = TRY(crypto::new_uuid_v4());
  const std::string password_hash = TRY(crypto::hash_password(body.password));
  const users::AcceptedInvite accepted = TRY(users::accept_invite(pool, body.token, user_id, password_hash));
  insert_audit_log(pool, accepted.company_id, "client_invite_accepted", "user", user_id, accepted.email);

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("activated");
  w.key("user_id");
  w.string(user_id);
  w.key("username");
  w.string(accepted.email);
  w.key("company_id");
  w.string(accepted.company_id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
