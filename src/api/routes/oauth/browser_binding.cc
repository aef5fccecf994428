// The sign-in's browser cookie.
#include "api/routes/oauth/browser_binding.h"

#include <fmt/format.h>

#include "sign_in/sign_in_store.h"

namespace mendavor::api::oauth {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string cookie_line(std::string_view value, long max_age_seconds, bool secure) {
  return fmt::format("{}={}; Path={}; Max-Age={}; HttpOnly; SameSite=Lax{}", kBindingCookie, value, kBindingCookiePath,
                     max_age_seconds, secure ? "; Secure" : "");
}

std::optional<std::string_view> cookie_value(std::optional<std::string_view> header, std::string_view name) {
  if (!header) return std::nullopt;
  std::string_view rest = *header;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    std::string_view pair = trimmed(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
      return trimmed(pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string binding_cookie(std::string_view value, bool secure) {
  return cookie_line(value, std::chrono::seconds(sign_in::kSignInLifetime).count(), secure);
}

std::string expired_binding_cookie(bool secure) {
  return cookie_line("", 0, secure);
}

std::optional<std::string_view> binding_cookie_value(std::optional<std::string_view> header) {
  return cookie_value(header, kBindingCookie);
}

}  // namespace mendavor::api::oauth
