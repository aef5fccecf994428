// The one mapping from DomainError to the HTTP answer of the API: a status and the JSON body
//   {"error": text, "error_key": key, "error_params": {name: value, ...}}
// in that member order, compact, content type "application/json".
//
// Variant -> status, key, text:
//   NotFound 404 "error.not_found" "{entity} '{id}' not found"         params entity, id
//   AlreadyExists 409 "error.already_exists" "{entity} '{id}' already exists"  params entity, id
//   Validation 400, key and params read from an "error.x|a=1&b=2" message, else "error.validation"
//   PeriodClosed 403 "error.period_closed" "Period {p} of year {y} is closed"  params year, period (numbers)
//   NotBalanced 400 "error.not_balanced" "Transaction not balanced: debit {d} != credit {c}"  params as texts
//   AuthFailed 401, the whole message as key when it starts with "error.", else "error.auth_failed";
//     the header `www-authenticate` kAuthChallenge
//   AccessDenied 403 "error.access_denied"; RateLimited 429 "error.rate_limited", the header
//     `retry-after` with the error's retry_after in seconds;
//   Import 400 "error.import"; Export 400 "error.export"   (the message as text)
//   Conflict 409 and PeerFailed 502: the key and params read from the error's key, its text as text
//   Storage 500 "error.storage" and Internal 500 "error.internal": a fixed text for the client;
//   the message goes only to an error-level log line ("Storage error: ...", "Internal error: ...").
//   Storage failures a client can act on (storage::storage_fault) differ in status, key and text:
//   a full disk 507 "error.storage.disk_full"; a database busy past its time-out 503
//   "error.storage.busy" with Retry-After: 1; memory exhausted 503 "error.storage.out_of_memory"
//   with Retry-After: 5; the database file gone 503 "error.storage.unavailable".
//
// Pure functions apart from that log line; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/reply.h"
#include "core/domain_error.h"
#include "http/response.h"

namespace mendavor::api {

inline constexpr std::string_view kStorageErrorText = "Internal storage error — see server logs";
inline constexpr std::string_view kInternalErrorText = "Internal error — see server logs";
inline constexpr std::string_view kDiskFullText = "The disk is full: nothing was saved — see server logs";
inline constexpr std::string_view kDatabaseBusyText = "The database is busy: please try again in a moment";
inline constexpr std::string_view kOutOfMemoryText = "The server is out of memory: please try again in a moment";
inline constexpr std::string_view kDatabaseGoneText =
    "The database file is gone: nothing can be saved until it is restored — see server logs";
// The `www-authenticate` value of every 401: the two ways a request presents its caller, an API
// key as a bearer token and a login session in the `x-session-id` header.
inline constexpr std::string_view kAuthChallenge = R"(Bearer realm="Mendavor", X-Session-Id realm="Mendavor")";

// The error answer of `error` (see above). Cannot fail.
http::Response into_error_response(DomainError error);

// A handler's failure as its answer: into_error_response or refusal_response.
http::Response failure_response(Failure failure);

// The key and the parameters of an error-key message "error.area.reason|a=1&b=2". Texts that do
// not start with "error." give "error.validation" and no parameters. Exposed for tests.
struct ErrorKey {
  std::string key;
  std::vector<std::pair<std::string, std::string>> params;  // first occurrence order; repeats replace
};
ErrorKey parse_error_key(std::string_view message);

// The diagnostic text of an error for log lines: NotFound { entity: "Journal", id: "MEMO" },
// Validation("text"), Internal(Error { message: "m", causes: ["c"] }).
std::string debug_domain_error(const DomainError& error);

}  // namespace mendavor::api
