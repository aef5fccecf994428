// Request context and permission checks: which company a request acts on, which user acts, and
// whether that user holds a permission key. They read the request's Principal (principal.h),
// resolved once by the authentication layer; none of them reads credentials from headers, writes
// to the database or keeps state.
//
// The company rule, the same everywhere (the authentication layer, require_company_access,
// require_company_member):
//   - an installation administrator (member of group `Admin` of company `default`) reaches every
//     company; a member of `Admin` of another company reaches that company;
//   - a user listed in `user_companies` reaches the listed companies;
//   - a user listed for no company reaches only `default`;
//   - an API key bound to a company reaches that company only; a key bound to none is held to
//     its user's companies by the rules above.
//
// Every function runs its queries one after the other on the pool (no transaction) and may run on
// any handler thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "api/principal.h"
#include "core/result.h"
#include "http/request.h"
#include "storage/pool.h"

namespace mendavor::api {

struct AppState;

// Builds the Validation error holding `text` (an error key or a plain message).
DomainError validation_error(std::string_view text);

// True when the user belongs to group `Admin` of company `default`. A database failure counts as
// no.
bool is_installation_admin(storage::Pool& pool, std::string_view user_id);

// The read-only rule, decided in the company a write acts on: true when the user's groups of
// `company_id` include `Readonly` and none of `Admin`, `Boekhouder`, `Api`, and the user is no
// installation administrator. Groups of other companies neither make the user read-only there nor
// lift the rule. A database failure counts as no groups: false (the write's key is still checked).
bool is_read_only_in_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id);

// True when the read-only rule stops this request in `company_id`: a POST, PUT or DELETE of a
// user read-only there, by API key anywhere, by session outside "/api/v1/auth/" (where the routes
// concern the caller's own login).
// `principal` is the request's caller (the gate passes the one it is resolving).
bool read_only_forbids(storage::Pool& pool, const http::Request& request, const Principal& principal,
                       std::string_view company_id);

// Whether `user_id` reaches `company_id` by the user rules above.
// Failure: Storage when the company list cannot be read (a failure of the `Admin` query counts
// as no membership).
Result<bool> user_reaches_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id);

// The user the request acts for: the session's user or the API key's user; nullopt for an
// anonymous request. Never fails.
std::optional<std::string> current_user_id(const http::Request& request);

// The user of the request's session; nullopt for API keys and anonymous requests. Never fails.
std::optional<std::string> session_user_id(const http::Request& request);

// `company` trimmed of white space; "default" when absent or blank.
std::string company_or_default(std::optional<std::string_view> company);

// `company_id` exactly as given, when the principal reaches it (rule above).
// Failure: AccessDenied "error.access_denied.company"; Storage when the company list cannot be
// read.
Result<std::string> require_named_company_access(const AppState& state, const http::Request& request,
                                                 std::string_view company_id);

// The company the request may act on: require_named_company_access of company_or_default.
Result<std::string> require_company_access(const AppState& state, const http::Request& request,
                                           std::optional<std::string_view> company);

// Passes when a company has the id. Failure: NotFound ("Company", the id); Storage.
Result<void> require_existing_company(storage::Pool& pool, std::string_view company_id);

// The permission keys the user's groups grant in `company_id` (that company's groups only; no
// special rule for `Admin`). Empty when the database fails.
std::set<std::string> user_permission_keys(storage::Pool& pool, std::string_view company_id, std::string_view user_id);
bool user_has_permission(storage::Pool& pool, std::string_view company_id, std::string_view user_id,
                         std::string_view key);

// Passes in single-user mode; otherwise the request's user must reach `company_id` (used
// unchanged) and hold `key` there through their groups of that company: a user's keys in a company
// they were removed from count for nothing, and an API key holds at most its user's keys.
// Failure: Validation "error.unauthorized" (no user), "error.permission_denied" (not reached, the
// company list unreadable, or the key not held).
Result<void> require_permission(const AppState& state, const http::Request& request, std::string_view company_id,
                                std::string_view key);

// The check of a write's key in the company it acts on: the installation administrators hold
// every key in every company, everybody else what their groups of that company grant (single-user
// mode passes; a key bound to a company holds nothing elsewhere). The same for every module.
// Failure: those of require_permission.
Result<void> require_key_in_company(const AppState& state, const http::Request& request,
                                    std::string_view company_id, std::string_view key);

// The company check of the scenario routes: passes in single-user mode, else when the principal
// reaches `company_id` (unchanged). Failure: Validation "error.unauthorized" (no user),
// "error.permission_denied" (not reached, or the company list cannot be read).
Result<void> require_company_member(const AppState& state, const http::Request& request, std::string_view company_id);

// The check of the administrative routes: the request's session user must hold `key` through
// their groups of company `default`, whatever company the request is about (single-user mode
// changes nothing). Gives the user id.
// Failure: AuthFailed "error.auth.no_session" (no credentials), "error.auth.invalid_session" (an
// API key: keys never administer), AccessDenied "error.access_denied.admin_only".
Result<std::string> require_global_permission(const AppState& state, const http::Request& request,
                                              std::string_view key);

}  // namespace mendavor::api
