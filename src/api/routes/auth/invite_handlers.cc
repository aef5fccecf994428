// The invitee's side of an invitation: what it is for, and its acceptance into an account
// (sign_in/invitations.h).
#include <string>

#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "sign_in/invitations.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {

// GET /invite-info?token=...
Reply invite_info(RequestContext& ctx) {
  auto query = TRY(ctx.query<InviteInfoQuery>());
  return json_response(TRY(users::find_open_invite(ctx.pool(), query.token)));
}

// POST /accept-invite: an active account of the invitation's company, named by the invited
// e-mail address, with the chosen password.
Reply accept_invite(RequestContext& ctx) {
  auto body = TRY(ctx.body<AcceptInviteBody>());
  const auto accepted = TRY(sign_in::accept_invitation(ctx.pool(), body.token, body.password));
  return object_response({{"status", "activated"},
                          {"user_id", accepted.user_id},
                          {"username", accepted.invite.email},
                          {"company_id", accepted.invite.company_id}});
}

}  // namespace mendavor::api::auth
