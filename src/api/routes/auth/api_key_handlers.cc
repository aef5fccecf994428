// API keys: listing, issuing and revoking. Every route needs `admin.api_keys` through the
// caller's groups of company `default`, and only a session passes that check, so keys cannot
// manage keys. A key is shown once, in the answer that issues it (sign_in/administration.h).
#include <string>

#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/user_admin_records.h"
#include "sign_in/administration.h"
#include "users/access_rules.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kApiKeysKey = "admin.api_keys";
constexpr std::string_view kUsersKey = "admin.users";
constexpr std::string_view kKeyWarning = "Store this API key safely! It will not be shown again.";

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
  return items_response(TRY(users::list_api_keys(ctx.pool(), query.company_id)));
}

// POST /api-keys: {"status":"created","id":...,"api_key":...,"name":...,"company_id":...,"warning":...}.
Reply create_api_key(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateApiKeyBody>());
  const std::string caller = TRY(ctx.require_global_permission(kApiKeysKey));
  TRY(users::require_existing_company(ctx.pool(), body.company_id));
  const std::string user = TRY(key_user(ctx, body, caller));
  const auto issued = TRY(sign_in::issue_api_key(ctx.pool(), body.name, user, body.company_id));
  return object_response({{"status", "created"},
                          {"id", issued.id},
                          {"api_key", issued.key},
                          {"name", body.name},
                          {"company_id", body.company_id},
                          {"warning", kKeyWarning}});
}

// DELETE /api-keys/revoke?id=: {"status":"revoked"}; 404 for an unknown or absent id.
Reply revoke_api_key(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kApiKeysKey));
  TRY(users::revoke_api_key_row(ctx.pool(), query.id.value_or("")));
  return change_status_answer("revoked");
}

}  // namespace mendavor::api::auth
