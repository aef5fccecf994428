// The tie between a sign-in and the browser that started it: the login hands that browser a
// random value in a cookie and keeps only its digest with the state; the callback takes the state
// only together with the same cookie. A code and state carried to another browser (or made by
// someone else and pushed into this one) find no matching cookie there.
//
//   BrowserBinding binding = TRY(new_browser_binding());
//   record.browser_digest = binding.digest;
//   answer.headers.add("set-cookie", binding_cookie(binding.value, secure));
//   ...
//   if (!matches_browser(request.header("cookie"), record.browser_digest)) refuse;
//
// Pure functions apart from the random value; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::api::oauth {

inline constexpr std::string_view kBindingCookie = "mendavor_sso_binding";
// The only route that reads the cookie: the browser sends it nowhere else.
inline constexpr std::string_view kBindingCookiePath = "/api/v1/oauth/callback";

struct BrowserBinding {
  std::string value;   // the cookie's value: 32 random bytes, base64url
  std::string digest;  // SHA-256 (hex) of the value: all the server keeps
};

Result<BrowserBinding> new_browser_binding();

// The Set-Cookie value that gives the browser `value` for the sign-in's lifetime: HttpOnly,
// SameSite=Lax (the provider's redirect back is a top-level GET, which Lax lets through), the
// callback's path, and Secure when the public address is https.
std::string binding_cookie(std::string_view value, bool secure);

// The Set-Cookie value that removes the cookie once its sign-in is done.
std::string expired_binding_cookie(bool secure);

// The value of cookie `name` in a Cookie header ("a=1; b=2"); the first when it repeats.
std::optional<std::string_view> cookie_value(std::optional<std::string_view> header, std::string_view name);

// True when the request's Cookie header carries the binding cookie and its digest is `digest`.
bool matches_browser(std::optional<std::string_view> cookie_header, std::string_view digest);

}  // namespace mendavor::api::oauth
