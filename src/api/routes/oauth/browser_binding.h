// The cookie that ties a sign-in to the browser that started it (sign_in/single_sign_on.h keeps
// the value's digest with the state): its Set-Cookie lines and its value in a Cookie header.
//
//   answer.headers.add("set-cookie", binding_cookie(started.binding_value, secure));
//   ...
//   finish_sign_in(..., binding_cookie_value(request.header("cookie")));
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mendavor::api::oauth {

inline constexpr std::string_view kBindingCookie = "mendavor_sso_binding";
// The only route that reads the cookie: the browser sends it nowhere else.
inline constexpr std::string_view kBindingCookiePath = "/api/v1/oauth/callback";

// The Set-Cookie value that gives the browser `value` for the sign-in's lifetime: HttpOnly,
// SameSite=Lax (the provider's redirect back is a top-level GET, which Lax lets through), the
// callback's path, and Secure when the public address is https.
std::string binding_cookie(std::string_view value, bool secure);

// The Set-Cookie value that removes the cookie once its sign-in is done.
std::string expired_binding_cookie(bool secure);

// The binding cookie's value in a Cookie header ("a=1; b=2"); the first when it repeats.
std::optional<std::string_view> binding_cookie_value(std::optional<std::string_view> header);

}  // namespace mendavor::api::oauth
