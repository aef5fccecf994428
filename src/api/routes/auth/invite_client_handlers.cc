// The inviting side of a client invitation: an administrator with `admin.users` invites a client
// into one company by e-mail (sign_in/invitations.h).
#include <string>

#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "sign_in/invitations.h"

namespace mendavor::api::auth {

// POST /invite-client: {"status":"invited","token","expires_at","accept_url","mail_status"}. A
// mail that cannot be sent leaves the invitation stored and open ("failed").
Reply invite_client(RequestContext& ctx) {
  auto body = TRY(ctx.body<sign_in::ClientInvitation>());
  const std::string invited_by = TRY(ctx.require_global_permission("admin.users"));
  const secrets::MasterKey& key = *TRY(ctx.master_key());
  const sign_in::SentInvitation sent = TRY(sign_in::invite_client(ctx.pool(), key, std::move(body), invited_by));
  return object_response({{"status", "invited"},
                          {"token", sent.token},
                          {"expires_at", sent.expires_at},
                          {"accept_url", sent.accept_url},
                          {"mail_status", sent.mail_status}});
}

}  // namespace mendavor::api::auth
