// Request context and permission checks: which company a request acts on, which user acts, and
// whether that user holds a permission key. They read the request's Principal (principal.h),
// resolved once by the authentication layer; none of them reads credentials from headers, writes
// to the database or keeps state.
//
// The company rule, the same everywhere (the authentication layer, require_company_access,
// require_company_member), is the users room's (users/access_rules.h), with one addition: an API
// key bound to a company reaches that company only; a key bound to none is held to its user's
// companies by that rule.
//
// Every function runs its queries one after the other on the pool (no transaction) and may run on
// any handler thread.
#pragma once

#include <optional>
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

// True when the read-only rule stops this request in `company_id`: a POST, PUT or DELETE of a
// user read-only there, by API key anywhere, by session outside "/api/v1/auth/" (where the routes
// concern the caller's own login).
// `principal` is the request's caller (the gate passes the one it is resolving).
bool read_only_forbids(storage::Pool& pool, const http::Request& request, const Principal& principal,
                       std::string_view company_id);

// The user the request acts for: the session's user or the API key's user; nullopt for an
// anonymous request. Never fails.
std::optional<std::string> current_user_id(const http::Request& request);

// Whether the request's user is an installation administrator (users::is_installation_admin): the
// gate's answer for this request where it found one, else asked. False for an anonymous request
// and when the database fails.
bool caller_is_installation_admin(const AppState& state, const http::Request& request);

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
Result<void> require_key_in_company(const AppState& state, const http::Request& request, std::string_view company_id,
                                    std::string_view key);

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
