// The few request values the API core reads itself: readable header values, the bearer token,
// the session id, and the company a raw query names.
//
// A header value is readable only when every byte of it is a tab or printable ASCII (0x20..0x7E);
// any other byte makes the header count as absent. A repeated header counts by its first value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace mendavor::api {

inline constexpr std::string_view kApiPrefix = "/api/v1/";
inline constexpr std::string_view kBearerPrefix = "Bearer ";  // capital B, one space
inline constexpr std::string_view kDefaultCompany = "default";

// True when every byte is a tab or lies in 0x20..0x7E.
bool is_readable_header_value(std::string_view value);

// The first value of header `name` when it is readable; nullopt otherwise.
std::optional<std::string_view> readable_header(const http::Request& request, std::string_view name);

// The text after "Bearer " in a readable `authorization` header (possibly empty); nullopt when
// the header is absent, unreadable or has another scheme (a lower-case "bearer" included).
std::optional<std::string_view> bearer_token(const http::Request& request);

// The session id a request presents: the bearer token when there is one, else a readable
// `x-session-id` (possibly empty), else nothing. For code that must name the session itself (the
// logout deletes it); access decisions read the request's Principal instead.
std::optional<std::string> session_id_from_headers(const http::Request& request);

// The company a raw query names: the rest of the first `&`-separated piece that begins with
// "company_id=", exactly as it stands (not percent-decoded, possibly empty); nullopt when no
// piece does.
std::optional<std::string_view> named_company(std::string_view raw_query);

// named_company, or "default" when the query names none.
std::string_view requested_company(std::string_view raw_query);

}  // namespace mendavor::api
