// API keys: listing, issuing and revoking. Every route needs `admin.api_keys` through the
// caller's groups of company `default`, and only a session passes that check, so keys cannot
// manage keys. A key is shown once, in the answer that issues it; the database keeps its
// Argon2id hash and its first 8 characters, by which the gate finds it (authenticate.h).
#include <string>

#include "api/authenticate.h"
#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/user_admin_records.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/access_rules.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kApiKeysKey = "admin.api_keys";
constexpr std::string_view kUsersKey = "admin.users";
constexpr std::string_view kKeyWarning = "Store this API key safely! It will not be shown again.";

// Two random version-4 UUIDs joined by a hyphen: 73 characters, 122 random bits per half.
Result<std::string> new_api_key() {
  std::string key = TRY(crypto::new_uuid_v4());
  key += '-';
  key += TRY(crypto::new_uuid_v4());
  return key;
}

// The user the new key acts as: the caller, or another user for a caller who may also
// administer users. Either way the user must reach the key's company, so a key never opens more
// than its user could.
Result<std::string> key_user(RequestContext& ctx, const CreateApiKeyBody& body, const std::string& caller) {
  std::string user = body.user_id.value_or(caller);
  if (user != caller) TRY(ctx.require_global_permission(kUsersKey));
  if (!TRY(users::user_reaches_company(ctx.pool(), user, body.company_id))) {
    return fail(DomainError::access_denied("error.access_denied.company"));
  }
  return user;
}

}  // namespace

// GET /api-keys[?company_id=]: {"items":[...]}, newest first, revoked keys included.
Reply list_api_keys(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  TRY(ctx.require_global_permission(kApiKeysKey));
  const std::vector<users::ApiKeyEntry> keys = TRY(users::list_api_keys(ctx.pool(), query.company_id));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const users::ApiKeyEntry& key : keys) {
    w.begin_object();
    w.string_member("id", key.id);
    w.string_member("name", key.name);
    w.string_member("company_id", key.company_id);
    w.key("active");
    w.boolean(key.active);
    w.string_member("created_at", key.created_at);
    w.string_member("username", key.username);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /api-keys: {"status":"created","id":...,"api_key":...,"name":...,"company_id":...,"warning":...}.
Reply create_api_key(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateApiKeyBody>());
  const std::string caller = TRY(ctx.require_global_permission(kApiKeysKey));
  const std::string user = TRY(key_user(ctx, body, caller));
  const std::string key = TRY(new_api_key());
  users::NewApiKey row{.id = TRY(crypto::new_uuid_v4()),
                .name = body.name,
                .key_hash = TRY(crypto::hash_password(key)),
                .key_prefix = key.substr(0, kKeyPrefixLength),
                .user_id = user,
                .company_id = body.company_id};
  TRY(users::insert_api_key(ctx.pool(), row));
  insert_audit_log(ctx.pool(), body.company_id, "create", "api_key", row.id, body.name);
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.string_member("id", row.id);
  w.string_member("api_key", key);
  w.string_member("name", body.name);
  w.string_member("company_id", body.company_id);
  w.string_member("warning", kKeyWarning);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// DELETE /api-keys/revoke?id=: {"status":"revoked"}, also for an unknown or absent id.
Reply revoke_api_key(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kApiKeysKey));
  TRY(users::revoke_api_key_row(ctx.pool(), query.id.value_or("")));
  return change_status_answer("revoked");
}

}  // namespace mendavor::api::auth
