// The invitee's side of an invitation: what it is for, and its acceptance into an account.
//
// Invitations are stored under the SHA-256 digest of their token (the token travels only in the
// mailed link). Rows written before that hold the token itself; a token in the UUID form that has
// no digest row is looked up as such, so those invitations stay usable until they expire. A
// 64-character digest presented as a token never matches a row that way.
#include <string>

#include "api/request_readers.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "core/clock.h"
#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/login_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::size_t kMinInvitePasswordBytes = 8;

// The 36-character lower-case hyphenated UUID form of the tokens that are handed out.
bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The stored row of `token` from `select` (whose ?1 is the stored token), or nullopt; on the pool
// or inside a transaction.
template <class Db>
Result<std::optional<storage::Row>> find_invite(Db& db, std::string_view select, std::string_view token) {
  auto row = TRY(db.fetch_optional(select, {crypto::sha256_hex(token)}));
  if (!row && is_uuid_text(token)) row = TRY(db.fetch_optional(select, {token}));
  return row;
}

// The open-invitation tests, in order: unknown, used (also when expired), expired.
Result<void> check_open(const std::optional<storage::Row>& row) {
  if (!row) return fail(DomainError::validation("error.invite.unknown_token"));
  if (row->lenient_text("used_at")) return fail(DomainError::validation("error.invite.already_used"));
  if (row->lenient_text("expires_at").value_or("") < clock::now_rfc3339()) {
    return fail(DomainError::validation("error.invite.expired"));
  }
  return {};
}

// The group ids of the stored JSON array of texts; anything else gives none.
std::vector<std::string> group_ids_of(std::string_view json) {
  auto ids = read_stored_json_record<std::vector<std::string>>(json);
  return ids ? std::move(*ids) : std::vector<std::string>{};
}

}  // namespace

// GET /invite-info?token=...
Reply invite_info(RequestContext& ctx) {
  auto query = TRY(ctx.query<InviteInfoQuery>());
  auto row = TRY(find_invite(ctx.pool(),
                             "SELECT i.email, i.display_name, i.expires_at, i.used_at, c.name AS company_name "
                             "FROM user_invites i LEFT JOIN companies c ON c.id = i.company_id WHERE i.token = ?1",
                             query.token));
  TRY(check_open(row));
  json::Writer w;
  w.begin_object();
  w.key("email");
  w.string(row->lenient_text("email").value_or(""));
  w.key("display_name");
  w.string(row->lenient_text("display_name").value_or(""));
  w.key("company_name");
  w.string(row->lenient_text("company_name").value_or(""));
  w.key("expires_at");
  w.string(row->lenient_text("expires_at").value_or(""));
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
  constexpr std::string_view kSelect =
      "SELECT token, company_id, email, display_name, group_ids_json, expires_at, used_at FROM user_invites "
      "WHERE token = ?1";
  TRY(check_open(TRY(find_invite(pool, kSelect, body.token))));

  const std::string user_id = TRY(crypto::new_uuid_v4());
  const std::string password_hash = TRY(crypto::hash_password(body.password));
  const bool role_column = users::users_have_role_column(pool);

  auto tx = TRY(pool.begin_immediate());
  // Read again under the lock: another acceptance may have finished meanwhile.
  auto found = TRY(find_invite(tx, kSelect, body.token));
  TRY(check_open(found));
  const storage::Row& invite = *found;
  const std::string stored_token = TRY(invite.text("token"));
  const std::string company_id = TRY(invite.text("company_id"));
  const std::string email = TRY(invite.text("email"));
  const std::string display_name = invite.lenient_text("display_name").value_or("");

  if (TRY(tx.fetch_optional("SELECT id FROM users WHERE username = ?1 LIMIT 1", {email}))) {
    return fail(DomainError::validation("error.invite.user_exists"));
  }
  TRY(tx.execute(role_column ? "INSERT INTO users (id, username, password_hash, display_name, email, role) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, 'Boekhouder')"
                             : "INSERT INTO users (id, username, password_hash, display_name, email) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                 {user_id, email, password_hash, display_name, email}));
  TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, ?2)", {user_id, company_id}));
  for (const std::string& group_id : group_ids_of(invite.lenient_text("group_ids_json").value_or(""))) {
    // A group id naming no group of this company grants nothing.
    TRY(
        tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) "
                   "SELECT ?1, ?2, id FROM groups WHERE company_id = ?1 AND id = ?3",
                   {company_id, user_id, group_id}));
  }
  TRY(tx.execute("UPDATE user_invites SET used_at = ?1 WHERE token = ?2", {clock::now_rfc3339(), stored_token}));
  TRY(tx.commit());
  insert_audit_log(pool, company_id, "client_invite_accepted", "user", user_id, email);

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("activated");
  w.key("user_id");
  w.string(user_id);
  w.key("username");
  w.string(email);
  w.key("company_id");
  w.string(company_id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
