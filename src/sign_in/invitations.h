// Client invitations: an administrator invites a client into one company by e-mail, and the
// invitee accepts into an account. The row is stored under the SHA-256 digest of its token (the
// token itself travels only in the mailed link and in the answer to the administrator).
//
// The invitation grants the company's `Klant` group, or the groups the administrator names; those
// must be groups of the invited company, so an invitation never grants rights elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "secrets/master_key.h"
#include "storage/pool.h"
#include "users/self_service_store.h"

namespace mendavor::sign_in {

struct ClientInvitation {
  std::string company_id;  // exactly as sent
  std::string email;       // trimmed and lower-cased by invite_client
  std::string display_name;
  std::optional<std::vector<std::string>> group_ids;  // none or empty: the company's `Klant`
};

struct SentInvitation {
  std::string token;
  std::string expires_at;
  std::string accept_url;
  std::string mail_status;  // "sent" or "failed" (the invitation stays stored and open)
};

// Stores a seven-day invitation by `invited_by` and mails its link (under `public_base_url`, else
// relative). Failure: Validation "error.invite.invalid_email", "error.invite.no_name",
// "error.invite.invalid_group|group=...", "error.invite.no_klant_group"; Internal, Storage.
Result<SentInvitation> invite_client(storage::Pool& pool, const secrets::MasterKey& key, ClientInvitation invitation,
                                     std::string_view invited_by);

// An active account of the invitation's company, named by the invited address, with the chosen
// password (at least 8 bytes); returns its id and what was accepted. The account, its company
// link, its groups and the used mark are one transaction that re-checks the invitation under the
// write lock, so an invitation makes one account or none. Failure: Validation
// "error.invite.password_too_short", the open invitation's refusals; Internal, Storage.
struct AcceptedAccount {
  std::string user_id;
  users::AcceptedInvite invite;
};
Result<AcceptedAccount> accept_invitation(storage::Pool& pool, std::string_view token, std::string_view password);

}  // namespace mendavor::sign_in
